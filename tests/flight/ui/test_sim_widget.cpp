// The simulator view as a record of state, without drawing: construction,
// the scene rebuild, walking, pictures, the optimised path, the heads-up
// labels, the scene tree and the settings dialog.
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "common/data_location.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "flight/scene_queries.h"
#include "flight/sim_view_test_support.h"
#include "flight/walk_map.h"
#include "flight/walk_model.h"
#include "flight/ui/sim_settings_dialog.h"
#include "flight/ui/walk_minimap.h"
#include "support/ui/flight_sim_widget_access.h"
#include "support/ui/scene_tree_access.h"
#include "support/ui/closing_asks.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;
using halvane::testing::Focus;
using halvane::testing::select_and_type;

// Runs `answer` on the next modal dialog that opens.
void answer_next_dialog(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

QTreeWidgetItem* row_of(SceneTreeWidget& tree, const QString& key) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
    }
    return nullptr;
}

class SimWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }
    void SetUp() override {
        view = std::make_unique<FlightSimWidget>();
        view->resize(1280, 800);
        view->status_callback = [this](const QString& text) { messages.push_back(text); };
    }

    std::unique_ptr<FlightSimWidget> view;
    QStringList messages;
};

TEST_F(SimWidgetTest, FreshViewState) {
    EXPECT_TRUE(view->platform_ad_image_path.isEmpty());
    EXPECT_TRUE(view->signboard_image_path.isEmpty());
    EXPECT_TRUE(view->is_visible("water"));
    EXPECT_FALSE(SimAccess::water_visible(*view).has_value());
    EXPECT_FALSE(view->hud().result_label()->isVisible());
    EXPECT_TRUE(view->hud().result_sub_label()->isHidden());
    EXPECT_EQ(view->camera().mode(), "launch");
    EXPECT_EQ(view->glider_part.name, "glider");
    EXPECT_FALSE(view->prop_part.has_value());
    EXPECT_EXACT(view->sky_haze_color, (std::array<double, 3>{0.72, 0.8, 0.9}));
    // The attempts on screen are the glider's list itself.
    view->records().emplace_back("試技1", 12.0);
    EXPECT_EQ(view->records_by_kind.at("glider").size(), 1u);
    EXPECT_TRUE(view->records_by_kind.at("prop").empty());
    // A HUD label: Consolas-first monospace, a white glow of blur 9.
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(view->hud().info_label()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EXACT(effect->blurRadius(), 9.0);
    EXPECT_EQ(effect->color(), QColor(255, 255, 255, 235));
    EXPECT_EQ(view->hud().info_label()->font().families().value(0), QStringLiteral("Consolas"));
    EXPECT_TRUE(view->hud().info_label()->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(view->hud().result_label()->graphicsEffect());
    EXPECT_EXACT(glow->blurRadius(), 7.0);
    EXPECT_EQ(glow->color(), QColor(200, 0, 0, 255));
}

// The first venue comes with its closed pieces worked out once: no context
// the view makes (one each time its mode is entered again) works them out
// again on its first frame.
TEST_F(SimWidgetTest, FirstVenueHasItsClosedPieces) {
    for (const auto& [name, part] : view->parts) {
        if (part.height_field || part.indices.empty()) continue;
        EXPECT_EQ(part.closed_outward.size(), part.n_tris()) << name;
    }
}

TEST_F(SimWidgetTest, PicturePathRule) {
    EXPECT_EQ(resolve_picture_path(QStringLiteral("/srv/board.png")), QStringLiteral("/srv/board.png"));
    EXPECT_EQ(resolve_picture_path(QStringLiteral("~/board.png")), QDir::homePath() + QStringLiteral("/board.png"));
    const QString folder = QFileInfo(QString::fromStdString(executable_folder().string())).canonicalFilePath();
    EXPECT_EQ(resolve_picture_path(QStringLiteral("board.png")), QDir(folder).filePath(QStringLiteral("board.png")));
    // Before the first initializeGL there is no context: the path is taken,
    // no texture is made.
    view->reload_signboard_image(QStringLiteral("board.png"));
    EXPECT_EQ(view->signboard_image_path, QDir(folder).filePath(QStringLiteral("board.png")));
    EXPECT_FALSE(SimAccess::signboard_texture(*view).has_value());
}

TEST_F(SimWidgetTest, SceneRebuildReportsAndMarksTheLists) {
    view->rebuild_scene();
    ASSERT_TRUE(view->take_built_scene(true));
    EXPECT_TRUE(SimAccess::gl_cache(*view).lists_stale());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.front(), QStringLiteral("シーンを再生成しました (高台 10.0 m / 離岸 45 m / 桟橋 82 m)"));
}

// The lake-type glider balances at a tail angle beyond the ±5° of the
// quaternion engine's manual tail: loading it, selecting an engine while it is
// loaded and taking over the settings say so; the standard glider trims
// without a remark.
TEST_F(SimWidgetTest, TailThatCannotTrimIsSaid) {
    const QString remark = QStringLiteral("の範囲ではトリムできません");
    view->set_flight_engine("zephrim6dof");
    view->set_aircraft("glider", std::nullopt, aircraft::glider_airframe());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_FALSE(messages.back().contains(remark)) << messages.back().toStdString();
    view->set_aircraft("glider", std::nullopt, aircraft::tessaro_glider_airframe());
    EXPECT_TRUE(messages.back().contains(remark)) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral("。尾翼角 -5.0° で発進します"))) << messages.back().toStdString();
    view->set_flight_engine("zephrim3dof");
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("計算エンジン: 3DOF"))) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().contains(remark)) << messages.back().toStdString();
    // Settings taken over (they trim the aircraft anew) say it again.
    answer_next_dialog([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    view->open_settings();
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("設定を更新しました"))) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().contains(remark)) << messages.back().toStdString();
    // ZIRI6 trims with its neutral elevator: no remark.
    view->set_flight_engine("ziri6dof");
    EXPECT_FALSE(messages.back().contains(remark)) << messages.back().toStdString();
}

// A tail wind faster than the launch: taking the settings over, changing the
// launch speed and launching say that the air will meet the aircraft from
// behind, and the heads-up display says so until the flight ends; after a
// head wind nothing is said.
TEST_F(SimWidgetTest, AirFromBehindAtLaunchIsSaid) {
    const QString remark = QStringLiteral("追い風が強いため、発進時に空気が機体の後ろから当たります");
    const lake_scene::WaterSurface water;
    view->set_flight_engine("zephrim6dof");
    view->model.wind_speed = 10.0;
    view->model.wind_dir_deg = 180.0;
    answer_next_dialog([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    view->open_settings();
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("設定を更新しました"))) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().contains(remark)) << messages.back().toStdString();
    view->set_launch_speed(6.0);
    EXPECT_TRUE(messages.back().contains(remark)) << messages.back().toStdString();
    view->update_hud_labels();
    EXPECT_TRUE(view->hud().info_label()->text().contains(remark));
    view->launch();
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("発進! — "))) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().contains(remark)) << messages.back().toStdString();
    for (int tick = 0; tick < 1000 && view->model.state == FlightModel::TAKEOFF; ++tick) view->model.update(0.016, water);
    ASSERT_EQ(view->model.state, FlightModel::FLYING);
    view->update_hud_labels();
    EXPECT_TRUE(view->hud().info_label()->text().contains(remark));

    view->reset_flight();
    view->model.wind_dir_deg = 0.0;
    view->set_launch_speed(7.0);
    EXPECT_FALSE(messages.back().contains(remark)) << messages.back().toStdString();
    view->launch();
    EXPECT_EQ(messages.back(), QStringLiteral("発進!"));
    view->update_hud_labels();
    EXPECT_FALSE(view->hud().info_label()->text().contains(remark));
}

// The launch speed is limited to 2..8 m/s; one that is not a finite number
// (no spin box gives it, a stored setting or a caller can) is refused: the
// present speed stays and nothing is said. A NaN passed the limit and left
// the next take-off run for ever at a NaN position.
TEST_F(SimWidgetTest, ALaunchSpeedThatIsNotAFiniteNumberIsRefused) {
    EXPECT_EXACT(view->set_launch_speed(6.0), 6.0);
    const std::size_t said = messages.size();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        EXPECT_EXACT(view->set_launch_speed(bad), 6.0) << bad;
        EXPECT_EXACT(view->model.spec.launch_speed, 6.0) << bad;
    }
    EXPECT_EQ(messages.size(), said);
    EXPECT_EXACT(view->set_launch_speed(9.0), 8.0);
    EXPECT_EXACT(view->set_launch_speed(-1.0), 2.0);
}

TEST_F(SimWidgetTest, WalkingModeAndViews) {
    view->walk.x = 30.0;
    view->hud().show_result(QStringLiteral("12.00 m"), QString(), false);
    view->set_walk_mode(true);
    EXPECT_EXACT(view->walk.x, 0.0);
    EXPECT_FALSE(view->hud().result_text().has_value());
    EXPECT_TRUE(view->hud().result_label()->isHidden());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("水泳場散策: [W/A/S/D] 移動  [Shift] 走る  [1] 一人称")));
    EXPECT_TRUE(view->hud().help_label()->text().startsWith(QStringLiteral("操作方法 (水泳場散策)")));
    view->walk.x = 3.0;
    view->set_walk_mode(true);
    EXPECT_EXACT(view->walk.x, 0.0);
    EXPECT_EQ(messages.size(), 2);

    view->set_walk_view(QStringLiteral("side"));
    EXPECT_EQ(view->walk_view, "first");
    EXPECT_EQ(messages.size(), 2);
    view->set_walk_view(QStringLiteral("third"));
    EXPECT_EQ(view->walk_view, "third");
    EXPECT_EQ(messages.back(), QStringLiteral("視点: 三人称"));

    view->update_hud_labels();
    EXPECT_TRUE(view->hud().info_label()->text().contains(QStringLiteral("水泳場散策   視点: 三人称")));
    EXPECT_TRUE(view->hud().rank_label()->text().isEmpty());
    EXPECT_TRUE(view->hud().stat_label()->text().startsWith(QStringLiteral("立ち位置 (景色デバッグ用)")));

    SimAccess::copy_walk_position(*view);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("modeling (X, Y, Z) = (0.00, ")));
    EXPECT_EQ(messages.back(), QStringLiteral("座標をコピーしました: ") + QApplication::clipboard()->text());

    view->set_walk_mode(false);
    EXPECT_TRUE(view->hud().help_label()->text().startsWith(QStringLiteral("操作方法 (飛行)")));
}

// A venue changed while walking (the layout from the scene tree, the deck
// height from the settings) is the one walked on: the walker standing on the
// launch deck settles on the surface of the new venue under its feet.
TEST_F(SimWidgetTest, TheWalkerStandsOnTheVenueChangedWhileWalking) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"deck height",
         [this] {
             view->cfg().set_deck_height_m(view->cfg().deck_height_m() + 6.0);
             view->rebuild_scene();
         }},
        {"full-scale layout",
         [this] {
             view->set_visible("layout_full", true);
             view->tick(SimAccess::last_time(*view) + 1.0 / 60.0);
         }},
    };
    for (const auto& [name, change] : changes) {
        view->set_walk_mode(true);
        const Vec3 deck = view->cfg().launch_point();
        ASSERT_TRUE(teleport(view->walk, deck.x(), deck.z())) << name;
        for (int i = 0; i < 60; ++i) view->walk.update(1.0 / 30.0, 0.0, 0.0, false);
        ASSERT_TRUE(view->walk.on_structure) << name;
        const double before_y = view->walk.y;
        const lake_scene::SceneConfig before = view->cfg();
        change();
        ASSERT_FALSE(view->cfg() == before) << name;
        for (int i = 0; i < 60; ++i) view->walk.update(1.0 / 30.0, 0.0, 0.0, false);
        // Feet on the structure or the land there, else wading at most WADE_DEPTH deep.
        const lake_scene::WalkSupport ground = lake_scene::walk_surface(view->cfg(), view->walk.x, view->walk.z);
        const double feet = ground.on_structure || ground.height > lake_scene::WATER_LEVEL
                                ? ground.height
                                : std::max(ground.height, lake_scene::WATER_LEVEL - WalkModel::WADE_DEPTH);
        EXPECT_NEAR(view->walk.y, feet, 1e-3) << name << " (feet at " << before_y << " m before)";
        view->set_walk_mode(false);
        view->take_built_scene(true);
    }
}

// A venue change that takes the structure from under the walker (back from
// the full-scale layout while on its far deck; the platform moved to the
// shore in the settings while on its front) leaves it over deep water, where
// every step is refused: the walker starts again from the walk's start and
// can walk.
TEST_F(SimWidgetTest, AVenueChangeNeverStrandsTheWalkerInDeepWater) {
    struct Case {
        const char* name;
        std::function<Vec3()> stand;  // the venue before, and where the walker stands
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"back to the compact layout from the full deck",
         [this] {
             view->cfg().apply_layout("full");
             view->rebuild_scene();
             return view->cfg().launch_point();
         },
         [this] {
             view->set_visible("layout_full", false);
             view->tick(SimAccess::last_time(*view) + 1.0 / 60.0);
         }},
        {"platform moved to the shore from under its front",
         [this] { return view->cfg().launch_point(); },
         [this] {
             view->cfg().set_offshore_m(0.0);
             view->rebuild_scene();
         }},
    };
    for (const Case& c : cases) {
        view->set_walk_mode(true);
        const Vec3 at = c.stand();
        ASSERT_TRUE(teleport(view->walk, at.x(), at.z())) << c.name;
        ASSERT_TRUE(view->walk.on_structure) << c.name;
        c.change();
        const lake_scene::WalkSupport there = lake_scene::walk_surface(view->cfg(), at.x(), at.z());
        ASSERT_TRUE(!there.on_structure && lake_scene::WATER_LEVEL - there.height > WalkModel::WADE_DEPTH) << c.name;
        for (int i = 0; i < 60; ++i) view->walk.update(1.0 / 30.0, 0.0, 0.0, false);
        EXPECT_TRUE(view->walk.on_structure || view->walk.in_water <= WalkModel::WADE_DEPTH)
            << c.name << ": " << view->walk.in_water << " m deep";
        const double x = view->walk.x, z = view->walk.z;
        for (int i = 0; i < 30; ++i) view->walk.update(1.0 / 30.0, 1.0, 0.0, false);
        EXPECT_GT(std::hypot(view->walk.x - x, view->walk.z - z), 1.0) << c.name;
        view->set_walk_mode(false);
        view->cfg().apply_layout("compact");
        view->rebuild_scene();
        view->take_built_scene(true);
    }
}

// The airframe's label and the attempts' names are the user's: in English the
// labels and the status line keep them as typed ("試作機", not the phrase
// table's "Detailsaircraft"), the fixed words around them translated.
TEST_F(SimWidgetTest, HeadsUpTextsKeepTheUsersNamesInEnglish) {
    struct English {
        English() { set_current_language(LANG_EN); }
        ~English() { set_current_language(LANG_JA); }
    } english;
    view->airframe.label = "試作機";
    view->set_flight_engine("zephrim3dof");
    view->records() = {{"風の翼", 41.24}, {"桜", 20.0}};
    view->selected_record = 0;
    view->update_hud_labels();
    const SimHud& hud = view->hud();
    const QString info = hud.info_label()->text(), rank = hud.rank_label()->text(), stat = hud.stat_label()->text();
    const QString status = LanguageManager::compose(view->status_text());
    EXPECT_TRUE(info.contains(QStringLiteral("Aircraft: 試作機 "))) << info.toStdString();
    EXPECT_TRUE(stat.contains(QStringLiteral(" 試作機"))) << stat.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("/ 試作機 "))) << status.toStdString();
    EXPECT_TRUE(rank.contains(QStringLiteral("風の翼"))) << rank.toStdString();
    EXPECT_TRUE(rank.contains(QStringLiteral("桜"))) << rank.toStdString();
    for (const QString& text : {info, rank, stat, status}) {
        EXPECT_FALSE(text.contains(QStringLiteral("Details"))) << text.toStdString();
        for (const QChar c : text) ASSERT_FALSE(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) << text.toStdString();
    }
    // The fixed words are English.
    EXPECT_FALSE(contains_japanese(info.section(QStringLiteral("試作機"), 1).toStdString())) << info.toStdString();
    // The ranking's columns (laid out in blanks) survive the translation:
    // below its heading every line reads as in Japanese.
    set_current_language(LANG_JA);
    view->update_hud_labels();
    const QStringList japanese_lines = hud.rank_label()->text().split(QLatin1Char('\n'));
    const QStringList english_lines = rank.split(QLatin1Char('\n'));
    ASSERT_EQ(english_lines.size(), japanese_lines.size()) << rank.toStdString();
    EXPECT_EQ(english_lines.mid(1), japanese_lines.mid(1)) << rank.toStdString();
    EXPECT_TRUE(contains_japanese(japanese_lines.front().toStdString()));
    EXPECT_FALSE(contains_japanese(english_lines.front().toStdString())) << rank.toStdString();
}

// The readings are columns: in either language their values stand one
// under another after the widest label ("Altitude  11.15 m" over
// "CL         0.85"), measured in the label's own font, and the lines that
// are not readings (the airframe's line) read whole.
TEST_F(SimWidgetTest, ReadingsKeepTheirColumnsInEitherLanguage) {
    struct Japanese {
        ~Japanese() { set_current_language(LANG_JA); }
    } restore;
    view->airframe.label = "試作機";
    view->set_flight_engine("zephrim3dof");
    view->model.pos.y() = 11.15;
    view->model.airspeed = 7.5;
    view->model.sink_rate = 0.62;
    view->model.glide_ratio = 12.1;
    view->model.cl = 0.85;
    view->model.bank_deg = -3.0;
    view->model.time_s = 4.0;
    for (const std::string_view language : {LANG_JA, LANG_EN}) {
        set_current_language(language);
        view->update_hud_labels();
        const QLabel* stat = view->hud().stat_label();
        const QFontMetricsF metrics(stat->font());
        const qreal blank = metrics.horizontalAdvance(QLatin1Char(' '));
        const QStringList lines = stat->text().split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 8) << stat->text().toStdString();
        EXPECT_TRUE(lines.front().contains(QStringLiteral(" 試作機"))) << lines.front().toStdString();
        // Where each reading's first number ends, in pixels of the label's font.
        std::vector<qreal> ends;
        const QRegularExpression number(QStringLiteral("^(\\S.*?\\s+)([-+]?\\d+\\.\\d+)"));
        for (const QString& line : lines.mid(1)) {
            const QRegularExpressionMatch m = number.match(line);
            if (!m.hasMatch()) continue;
            ends.push_back(metrics.horizontalAdvance(line.left(m.capturedEnd(2))));
        }
        ASSERT_GE(ends.size(), 7u) << stat->text().toStdString();
        const auto [lo, hi] = std::minmax_element(ends.begin(), ends.end());
        EXPECT_LT(*hi - *lo, 0.5 * blank) << language << "\n" << stat->text().toStdString();
        if (language == LANG_EN) {
            // Each label read alone is still a word of the table.
            EXPECT_FALSE(contains_japanese(stat->text().section(QStringLiteral("試作機"), 1).toStdString()))
                << stat->text().toStdString();
            EXPECT_FALSE(stat->text().contains(QStringLiteral("Details"))) << stat->text().toStdString();
            EXPECT_TRUE(stat->text().contains(QStringLiteral("\nSink "))) << stat->text().toStdString();
        }
    }
}

// Each raise of a label over the OpenGL view repaints the whole view and the
// window around it: a heads-up refresh that changes nothing changes no
// stacking order, and one after the scene tree was raised puts the labels back
// on top in their order (the result under the texts).
TEST_F(SimWidgetTest, HeadsUpRefreshRaisesLabelsOnlyWhenTheirOrderChanged) {
    view->show();
    const SimHud& hud = view->hud();
    view->hud().show_result(QStringLiteral("20.00 m"), QStringLiteral("試技1"), false);
    view->update_hud_labels();
    const std::vector<QLabel*> order = {hud.result_label(), hud.result_sub_label(), hud.info_label(),
                                        hud.rank_label(),   hud.stat_label(),       hud.help_label()};
    auto on_top_in_order = [&] {
        const QObjectList& children = view->children();
        const auto n = static_cast<qsizetype>(order.size());
        return children.size() >= n && std::equal(order.begin(), order.end(), children.end() - n);
    };
    ASSERT_TRUE(on_top_in_order());
    struct ZOrderCounter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ZOrderChange) ++changes;
            return false;
        }
    } counter;
    for (QLabel* label : order) label->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) view->update_hud_labels();
    EXPECT_EQ(counter.changes, 0);
    auto* tree = view->findChild<SceneTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    tree->raise();
    ASSERT_FALSE(on_top_in_order());
    view->update_hud_labels();
    EXPECT_TRUE(on_top_in_order());
    EXPECT_GT(counter.changes, 0);
}

TEST_F(SimWidgetTest, LabelsFollowTheHeadsUpSwitch) {
    view->show();
    const SimHud& hud = view->hud();
    view->records() = {{"試技1", 20.0}};
    view->selected_record = 0;
    view->hud().show_result(QStringLiteral("20.00 m"), QStringLiteral("試技1"), false);
    view->update_hud_labels();
    for (QLabel* label : {hud.info_label(), hud.rank_label(), hud.stat_label(), hud.result_label(), hud.result_sub_label()})
        EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(hud.rank_label()->text().startsWith(QStringLiteral("飛距離ランキング [m]\n*")));
    // Places: information top left, ranking bottom left, statistics bottom right.
    EXPECT_EQ(hud.info_label()->pos(), QPoint(10, 10));
    EXPECT_EQ(hud.rank_label()->geometry().bottom(), 800 - 10 - 1);
    EXPECT_EQ(hud.stat_label()->geometry().right(), 1280 - 10 - 1);
    EXPECT_EQ(hud.result_label()->y(), 272);
    EXPECT_EQ(hud.result_sub_label()->y(), 272 + hud.result_label()->height() + 14);

    view->show_hud = false;
    view->update_hud_labels();
    SimAccess::layout_tree(*view);
    for (QLabel* label : {hud.info_label(), hud.rank_label(), hud.stat_label(), hud.result_label(), hud.result_sub_label(),
                          hud.help_label()})
        EXPECT_FALSE(label->isVisible());
    view->show_hud = true;
    view->clear_result();
    view->update_hud_labels();
    EXPECT_FALSE(hud.result_label()->isVisible());
}

TEST_F(SimWidgetTest, TheLargeDistanceSwitchHidesTheReadoutAndKeepsTheLineBelow) {
    // The host's menu turns the switch through hud_flag and refreshes the
    // labels; a banner put up while it is off comes without the readout too.
    view->show();
    const SimHud& hud = view->hud();
    bool* big = view->hud_flag("show_distance_big");
    ASSERT_NE(big, nullptr);
    view->hud().show_result(QStringLiteral("20.00 m"), QStringLiteral("試技1"), false);
    view->update_hud_labels();
    ASSERT_TRUE(hud.result_label()->isVisible());
    const int below = hud.result_sub_label()->y();
    *big = false;
    view->update_hud_labels();
    view->hud().layout(view->width(), view->height());
    EXPECT_FALSE(hud.result_label()->isVisible());
    EXPECT_TRUE(hud.result_sub_label()->isVisible());
    EXPECT_EQ(hud.result_sub_label()->y(), below);
    view->clear_result();
    view->hud().show_result(QStringLiteral("21.00 m"), QStringLiteral("試技2"), false);
    EXPECT_FALSE(hud.result_label()->isVisible());
    EXPECT_TRUE(hud.result_sub_label()->isVisible());
    *big = true;
    view->update_hud_labels();
    EXPECT_TRUE(hud.result_label()->isVisible());
}

// The views of the overlay tests: one for each size, shown at it (a shown
// view resized makes its OpenGL context, which this platform does not give
// back), and a landing shown on it.
struct ShownSimView {
    std::unique_ptr<FlightSimWidget> view;
    ShownSimView(std::string_view language, int width, int height) {
        set_current_language(language);
        view = std::make_unique<FlightSimWidget>();
        view->resize(width, height);
        view->show();
        FlightSimWidgetTestAccess::layout_tree(*view);  // as the view's resize does on screen
    }
    ~ShownSimView() { set_current_language(LANG_JA); }
    void land() const {
        view->clear_result();
        view->records() = {{"試技1", 100.0}};
        view->model.distance_m = 126.99;
        view->model.state = std::string(FlightModel::LANDED);
        FlightSimWidgetTestAccess::on_landed(*view);
        view->update_hud_labels();
    }
};

// The landing result lies within the view, clear of the scene tree and of
// the other labels, its line below broken only between its phrases; where
// no room is left beside the tree, the tree gives way until the result goes.
TEST_F(SimWidgetTest, LandingResultKeepsInsideTheViewAndClearOfTheSceneTree) {
    struct Case {
        std::string_view language;
        int width, height;
    };
    const Case cases[] = {
        {LANG_JA, 1280, 800},
        {LANG_EN, 1280, 800},
        {LANG_JA, 934, 728},  // the view beside the records dock
        {LANG_EN, 934, 728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const ShownSimView shown(c.language, c.width, c.height);
        FlightSimWidget& sim = *shown.view;
        const SimHud& hud = sim.hud();
        shown.land();
        ASSERT_TRUE(hud.result_label()->isVisible());
        ASSERT_TRUE(hud.result_sub_label()->isVisible());
        const QRect figure = hud.result_label()->geometry();
        const QRect line = hud.result_sub_label()->geometry();
        EXPECT_TRUE(sim.rect().contains(figure)) << figure.x() << " " << figure.right();
        EXPECT_TRUE(sim.rect().contains(line)) << line.x() << " " << line.right();
        EXPECT_FALSE(figure.intersects(line));
        // The whole text shows (nothing cut by the label's edge), on lines
        // broken only where its phrases part.
        EXPECT_LE(hud.result_sub_label()->sizeHint().width(), line.width());
        const QString gap = c.language == LANG_EN ? QStringLiteral("  ") : QStringLiteral("\u3000");
        EXPECT_EQ(hud.result_sub_label()->text().replace(QLatin1Char('\n'), gap), *hud.result_sub());
        ASSERT_TRUE(sim.scene_tree->isVisible());
        for (const QWidget* other : std::initializer_list<const QWidget*>{
                 sim.scene_tree, hud.info_label(), hud.rank_label(), hud.stat_label(), hud.help_label()}) {
            EXPECT_FALSE(other->geometry().intersects(figure)) << other->metaObject()->className();
            EXPECT_FALSE(other->geometry().intersects(line)) << other->metaObject()->className();
        }
    }
    // A tree with no room left beside it gives way while the result shows.
    const ShownSimView shown(LANG_EN, 934, 728);
    FlightSimWidget& sim = *shown.view;
    const SimHud& hud = sim.hud();
    sim.scene_tree->resize(934 - 100, sim.scene_tree->height());
    shown.land();
    EXPECT_FALSE(sim.scene_tree->isVisible());
    EXPECT_TRUE(sim.rect().contains(hud.result_sub_label()->geometry()));
    sim.clear_result();
    EXPECT_TRUE(sim.scene_tree->isVisible());
}


struct OverlaySize {
    std::string_view language;
    int width, height;
};

// The desktop, the laptop and the small window, in both languages.
constexpr OverlaySize OVERLAY_SIZES[] = {
    {LANG_JA, 1920, 1080}, {LANG_EN, 1920, 1080}, {LANG_JA, 1366, 768},
    {LANG_EN, 1366, 768},  {LANG_JA, 800, 600},   {LANG_EN, 800, 600},
};

std::string described(const OverlaySize& c) {
    return std::string(c.language) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
}

// Whether every row of the open groups of `tree` ends inside its viewport.
bool rows_whole(SceneTreeWidget& tree) {
    tree.doItemsLayout();
    bool whole = true;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        whole = whole && tree.visualItemRect(*it).right() < tree.viewport()->width();
    }
    return whole;
}

// The scene tree shows its rows whole where the view has room, else they
// scroll sideways; its light text lies on a dark, see-through backing that
// keeps it legible over the bright deck and sky.
TEST_F(SimWidgetTest, SceneTreeRowsWholeOnASeeThroughBacking) {
    for (const OverlaySize& c : OVERLAY_SIZES) {
        SCOPED_TRACE(described(c));
        const ShownSimView shown(c.language, c.width, c.height);
        SceneTreeWidget& tree = *shown.view->scene_tree;
        ASSERT_TRUE(tree.isVisible());
        // The tree keeps clear of the key help and covers at most half the view.
        EXPECT_FALSE(tree.geometry().intersects(shown.view->hud().help_label()->geometry()));
        EXPECT_LE(tree.geometry().right(), c.width / 2);
        const bool whole = rows_whole(tree);
        if (c.width >= 1366) {
            EXPECT_TRUE(whole);
        } else if (!whole) {
            EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);  // nothing out of reach
        }
        // The backing: most of the tree dark and part see-through (the rest
        // its text, swatches and check boxes).
        const QImage image = tree.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        qsizetype backed = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = QColor::fromRgba(image.pixel(x, y));
                backed += colour.alpha() > 60 && colour.alpha() < 230 && colour.lightness() < 80;
            }
        }
        EXPECT_GT(static_cast<double>(backed), 0.6 * image.width() * image.height());
    }
}

// Every row of the scene tree is on show or brought there by its shown
// scroll bar; a tree with room for all its rows is as tall as they are.
// Scrolling is contiguous: the rows from the top are on show with the bar
// at its start, and the last one with the bar at its end.
void expect_every_row_reachable(SceneTreeWidget& tree) {
    tree.doItemsLayout();
    QScrollBar* bar = tree.verticalScrollBar();
    bar->setValue(0);
    QTreeWidgetItem* last = nullptr;
    int rows = 0, on_show = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->parent() && !(*it)->parent()->isExpanded()) continue;
        const QRect row = tree.visualItemRect(*it);
        ++rows;
        on_show += row.top() >= 0 && row.bottom() < tree.viewport()->height();
        last = *it;
    }
    ASSERT_NE(last, nullptr);
    if (on_show == rows) {
        // No empty backing below the rows.
        EXPECT_GT(tree.visualItemRect(last).bottom(), tree.viewport()->height() - tree.visualItemRect(last).height())
            << rows << " rows in " << tree.height() << " px";
        return;
    }
    ASSERT_TRUE(bar->isVisible()) << on_show << " of " << rows << " rows on show, the rest out of reach";
    bar->setValue(bar->maximum());
    EXPECT_LT(tree.visualItemRect(last).bottom(), tree.viewport()->height());
    bar->setValue(0);
}

// The scene tree reaches down the view as far as its rows go, clear of the
// labels at the bottom (the ranking once attempts are made) and of the
// walking mini-map; where the room ends first, its scroll bar shows the
// rows that continue. A group closed or opened takes the tree with it, in
// height and in width.
TEST_F(SimWidgetTest, EverySceneTreeRowShowsOrScrollsIntoView) {
    for (const OverlaySize& c : OVERLAY_SIZES) {
        SCOPED_TRACE(described(c));
        const ShownSimView shown(c.language, c.width, c.height);
        FlightSimWidget& view = *shown.view;
        SceneTreeWidget& tree = *view.scene_tree;
        const SimHud& hud = view.hud();
        auto expect_clear = [&](std::string_view state) {
            SCOPED_TRACE(std::string(state));
            ASSERT_TRUE(tree.isVisible());
            EXPECT_LE(tree.geometry().bottom(), c.height - 10);
            std::vector<const QWidget*> others{hud.rank_label(), hud.stat_label(), hud.help_label()};
            if (view.walk_mode) others.push_back(view.walk_minimap);
            for (const QWidget* other : others) {
                if (other->isVisible()) {
                    EXPECT_FALSE(other->geometry().intersects(tree.geometry())) << other->metaObject()->className();
                }
            }
            expect_every_row_reachable(tree);
        };
        view.update_hud_labels();
        expect_clear("in flight");
        if (c.height >= 1080) {
            // Room for every row: none is hidden behind a scroll bar.
            EXPECT_FALSE(tree.verticalScrollBar()->isVisible());
        }

        QTreeWidgetItem* nature = tree.topLevelItem(0)->child(0);
        const int open = tree.height();
        nature->setExpanded(false);
        EXPECT_LE(tree.height(), open);
        expect_clear("a group closed");
        nature->setExpanded(true);
        EXPECT_EQ(tree.height(), open);
        // Closed while the tree is laid out again (as at a resize or a change
        // of language, which narrow it to the open rows), a group opened
        // again widens the tree back to its rows.
        QTreeWidgetItem* root = tree.topLevelItem(0);
        for (int g = 0; g < root->childCount(); ++g) {
            QTreeWidgetItem* group = root->child(g);
            SCOPED_TRACE(group->text(0).toStdString());
            group->setExpanded(false);
            SimAccess::layout_tree(view);
            group->setExpanded(true);
            if (c.width >= 1366) {
                EXPECT_TRUE(rows_whole(tree));
            }
            expect_clear("a group opened again");
        }

        // A full ranking at the bottom left.
        for (int i = 1; i <= 12; ++i) view.records().emplace_back("試技" + std::to_string(i), 100.0 + i);
        view.update_hud_labels();
        ASSERT_TRUE(hud.rank_label()->isVisible());
        expect_clear("with a ranking");

        view.set_walk_mode(true);
        view.update_hud_labels();
        expect_clear("walking");
    }
}

// In a small view the key help gives way to a landing result it would meet
// and comes back when the result goes; in a large one both show.
TEST_F(SimWidgetTest, KeyHelpGivesWayToALandingResultItWouldMeet) {
    const OverlaySize cases[] = {
        {LANG_JA, 800, 600}, {LANG_EN, 800, 600}, {LANG_JA, 640, 480},
        {LANG_EN, 640, 480}, {LANG_JA, 1366, 768}, {LANG_EN, 1920, 1080},
    };
    for (const OverlaySize& c : cases) {
        SCOPED_TRACE(described(c));
        const ShownSimView shown(c.language, c.width, c.height);
        const SimHud& hud = shown.view->hud();
        ASSERT_TRUE(hud.help_label()->isVisible());
        shown.land();
        ASSERT_TRUE(hud.result_label()->isVisible());
        ASSERT_TRUE(hud.result_sub_label()->isVisible());
        const QRect result = hud.result_label()->geometry() | hud.result_sub_label()->geometry();
        if (hud.help_label()->isVisible()) {
            EXPECT_FALSE(hud.help_label()->geometry().intersects(result));
        }
        if (c.width >= 1366) {
            EXPECT_TRUE(hud.help_label()->isVisible());
        }
        // Refreshed as the loop does, the labels stay as they are.
        shown.view->update_hud_labels();
        EXPECT_TRUE(hud.result_label()->isVisible());
        EXPECT_TRUE(!hud.help_label()->isVisible() || !hud.help_label()->geometry().intersects(result));
        shown.view->clear_result();
        shown.view->update_hud_labels();
        EXPECT_TRUE(hud.help_label()->isVisible());
    }
}

// The landing result beside the scene tree is laid out once: the labels'
// refresh (several times a second) and the tree's layout at a resize leave
// it where it lies, neither moved through the view's centre nor broken
// again, so that an idle view has nothing to paint again.
TEST_F(SimWidgetTest, TheResultBesideTheTreeIsLaidOutOnce) {
    struct GeometryEvents : QObject {
        int moves = 0, resizes = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Move) ++moves;
            if (event->type() == QEvent::Resize) ++resizes;
            return false;
        }
    };
    for (const OverlaySize& c : {OverlaySize{LANG_EN, 934, 728}, OverlaySize{LANG_JA, 1366, 768}}) {
        SCOPED_TRACE(described(c));
        const ShownSimView shown(c.language, c.width, c.height);
        const SimHud& hud = shown.view->hud();
        shown.land();
        const QRect line = hud.result_sub_label()->geometry();
        // The fixture's point: the line would lie over the tree, centred in the view.
        ASSERT_GT(line.x(), shown.view->scene_tree->geometry().right());
        ASSERT_GT(line.x() + line.width() / 2, c.width / 2 + 20);
        GeometryEvents figure, below;
        hud.result_label()->installEventFilter(&figure);
        hud.result_sub_label()->installEventFilter(&below);
        for (int i = 0; i < 3; ++i) shown.view->update_hud_labels();
        EXPECT_EQ(figure.moves + figure.resizes + below.moves + below.resizes, 0);
        FlightSimWidgetTestAccess::layout_tree(*shown.view);
        EXPECT_EQ(figure.moves + figure.resizes + below.moves + below.resizes, 0);
        EXPECT_EQ(hud.result_sub_label()->geometry(), line);
    }
}

TEST_F(SimWidgetTest, TheHeadsUpSwitchTurnedFromOutsideHidesTheKeyHelpToo) {
    // The host's menu sets the switch through hud_flag and refreshes the labels.
    view->show();
    const SimHud& hud = view->hud();
    ASSERT_TRUE(hud.help_label()->isVisible());
    bool* shown = view->hud_flag("show_hud");
    ASSERT_NE(shown, nullptr);
    *shown = false;
    view->update_hud_labels();
    for (QLabel* label : {hud.info_label(), hud.stat_label(), hud.help_label()}) EXPECT_FALSE(label->isVisible());
    *shown = true;
    view->update_hud_labels();
    EXPECT_TRUE(hud.help_label()->isVisible());
    EXPECT_EQ(hud.help_label()->y(), 10);
}

TEST_F(SimWidgetTest, OptimisedPathFromAResult) {
    const Json result = Json::parse(R"({"method": "SCGRA2", "x": [0.0, 10.0, 20.0], "h": [11.0, 9.0, 7.0], "range": 55.0})");
    view->show_optimized_track = false;
    view->set_optimized_track(result, QStringLiteral("SCGRA2グライダー最適化経路"));
    ASSERT_EQ(view->optimized_track.size(), 3u);
    EXPECT_TRUE(view->show_optimized_track);
    EXPECT_EQ(messages.back(), QStringLiteral("SCGRA2グライダー最適化経路を3D画面に表示しました"));
    EXPECT_EQ(row_of(*view->scene_tree, QStringLiteral("optimized_track"))->text(0),
              QStringLiteral("SCGRA2グライダー最適化経路 (オレンジ線)"));
    // A result that is not numbers changes nothing.
    view->show_optimized_track = false;
    EXPECT_THROW(view->set_optimized_track(Json::parse(R"({"x": [1, "a"], "h": [1, 2]})")), InvalidValue);
    EXPECT_EQ(view->optimized_track.size(), 3u);
    EXPECT_FALSE(view->show_optimized_track);
    EXPECT_EQ(view->optimized_track_label, QStringLiteral("SCGRA2グライダー最適化経路"));
}

TEST_F(SimWidgetTest, SceneTreeRows) {
    SceneTreeWidget& tree = *view->scene_tree;
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("湖畔水泳場_滑空競技場 (高台 10.0 m)"));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(row_of(tree, QStringLiteral("sky"))->text(0), QStringLiteral("空"));
    EXPECT_EQ(row_of(tree, QStringLiteral("water"))->text(0), QStringLiteral("湖面 (湖畔沖)"));
    EXPECT_EQ(row_of(tree, QStringLiteral("track"))->text(0), QStringLiteral("飛行経路1 (赤い線)"));
    EXPECT_EQ(row_of(tree, QStringLiteral("track_drops"))->text(0), QStringLiteral("飛行経路2 (湖面への垂線)"));
    EXPECT_EQ(row_of(tree, QStringLiteral("optimized_track"))->text(0), QStringLiteral("最適化経路 (オレンジ線)"));
    EXPECT_EQ(row_of(tree, QStringLiteral("glider"))->text(0), QString::fromStdString(view->glider_part.label));
    EXPECT_EQ(row_of(tree, QStringLiteral("terrain"))->text(0),
              QString::fromStdString(view->parts.at("terrain").label));
    // The default platform: no platform row checked, the compact layout.
    for (const char* key : {"platform_merivon", "platform_merivon2", "platform_merivon3", "layout_full"})
        EXPECT_EQ(row_of(tree, QString::fromLatin1(key))->checkState(0), Qt::Unchecked) << key;
    EXPECT_EQ(row_of(tree, QStringLiteral("trees"))->checkState(0), Qt::Checked);

    // A check box shows and hides its part; rebuilding keeps the state.
    row_of(tree, QStringLiteral("trees"))->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(view->parts.at("trees").visible);
    tree.rebuild();
    EXPECT_EQ(row_of(tree, QStringLiteral("trees"))->checkState(0), Qt::Unchecked);
    // A platform row asks the frame loop for that style.
    row_of(tree, QStringLiteral("platform_merivon2"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(SimAccess::pending_platform(*view), "merivon2");

    // A part the scene does not have gets no row; the rest keep their order.
    view->parts.erase("tolvere_hotel");
    tree.rebuild();
    EXPECT_EQ(row_of(tree, QStringLiteral("tolvere_hotel")), nullptr);
    EXPECT_NE(row_of(tree, QStringLiteral("velmar_bridge")), nullptr);
}

TEST_F(SimWidgetTest, SceneTreeColoursThroughTheColourDialog) {
    SceneTreeWidget& tree = *view->scene_tree;
    answer_next_dialog([](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(255, 128, 0));
        dialog->accept();
    });
    SceneTreeWidgetTestAccess::double_click(tree, row_of(tree, QStringLiteral("sky")), 0);
    EXPECT_EQ(view->sky_color, QColor(255, 128, 0));
    EXPECT_EQ(row_of(tree, QStringLiteral("sky"))->text(0), QStringLiteral("空 (色 #FF8000)"));
    EXPECT_EQ(view->bg_gradient_bottom, QColor(255, 128, 0).lighter(145));

    answer_next_dialog([](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        dialog->setCurrentColor(DEFAULT_SKY_COLOR);
        dialog->accept();
    });
    SceneTreeWidgetTestAccess::double_click(tree, row_of(tree, QStringLiteral("sky")), 0);
    EXPECT_EQ(row_of(tree, QStringLiteral("sky"))->text(0), QStringLiteral("空"));
    EXPECT_EQ(view->bg_gradient_top, DEFAULT_SKY_TOP);

    // Cancelling changes nothing.
    answer_next_dialog([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    SceneTreeWidgetTestAccess::double_click(tree, row_of(tree, QStringLiteral("track")), 0);
    EXPECT_EQ(view->track_color, DEFAULT_TRACK_COLOR);

    // Any other row opens the settings.
    bool settings_shown = false;
    answer_next_dialog([&settings_shown](QWidget* w) {
        settings_shown = qobject_cast<SimSettingsDialog*>(w) != nullptr;
        qobject_cast<QDialog*>(w)->reject();
    });
    SceneTreeWidgetTestAccess::double_click(tree, row_of(tree, QStringLiteral("terrain")), 0);
    EXPECT_TRUE(settings_shown);
}

TEST_F(SimWidgetTest, SettingsDialogWritesBackRoundedValues) {
    view->model.wind_dir_deg = 12.6;
    view->model.launch();
    SimSettingsDialog dialog(view.get());
    EXPECT_FALSE(dialog.prop_group->isEnabled());
    EXPECT_EQ(dialog.info->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(dialog.info->text().startsWith(QStringLiteral("翼幅 13.4 m / 平均翼弦 0.89 m")));
    dialog.apply();
    EXPECT_EXACT(view->model.wind_dir_deg, 13.0);
    EXPECT_EQ(view->model.state, FlightModel::READY);
    EXPECT_TRUE(messages.isEmpty());  // the venue did not change: no rebuild

    SimSettingsDialog shorter(view.get());
    shorter.offshore->setValue(20.0);  // a pier of 30 m still reaches the shore
    shorter.pier_len->setValue(30.0);
    EXPECT_EXACT(shorter.slope_len->value(), 22.0);  // the box shows what the shorter pier leaves
    shorter.apply();
    EXPECT_EXACT(view->cfg().pier_length_m(), 30.0);
    EXPECT_EXACT(view->cfg().pier_slope_length_m(), 22.0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("シーンを再生成しました")));
    view->take_built_scene(true);

    // The pier reaches the shore: moved 160 m out, the platform takes the
    // pier out with it (its box says so), and the walk begins on land.
    SimSettingsDialog farther(view.get());
    farther.offshore->setValue(160.0);
    EXPECT_EXACT(farther.pier_len->value(), 160.0);
    farther.pier_len->setValue(20.0);
    EXPECT_EXACT(farther.pier_len->value(), 160.0);
    farther.apply();
    EXPECT_EXACT(view->cfg().pier_length_m(), 160.0);
    const WalkModel walker(view->cfg());
    EXPECT_GT(walker.y, lake_scene::WATER_LEVEL);
    view->take_built_scene(true);
}

// A mass typed in the settings is the weight shift's too: its wing and pilot
// masses were still split from the airframe's mass.
TEST_F(SimWidgetTest, SettingsDialogMassReachesTheWeightShift) {
    SimSettingsDialog dialog(view.get());
    dialog.mass->setValue(150.0);
    dialog.apply();
    const auto& shift = view->model.weight_shift;
    EXPECT_NEAR(shift.wing_mass_kg, 42.0, 1e-12);
    EXPECT_NEAR(shift.wing_mass_kg + shift.pilot_mass_kg, 150.0, 1e-9);
}

// An aircraft whose data lies beyond the form's ranges (its editor takes
// them) keeps them through an OK that changed nothing.
TEST_F(SimWidgetTest, SettingsDialogKeepsAircraftDataBeyondItsRanges) {
    GliderSpec& spec = view->model.spec;
    spec.mass_kg = 25.0;
    spec.wing_area_m2 = 45.0;
    spec.aspect_ratio = 46.0;
    spec.cd0 = 0.003;
    spec.cl_trim = 1.8;
    const GliderSpec before = spec;
    SimSettingsDialog dialog(view.get());
    dialog.apply();
    const GliderSpec& after = view->model.spec;
    EXPECT_NEAR(after.mass_kg, before.mass_kg, 1e-9);
    EXPECT_NEAR(after.wing_area_m2, before.wing_area_m2, 1e-9);
    EXPECT_NEAR(after.aspect_ratio, before.aspect_ratio, 1e-9);
    EXPECT_NEAR(after.cd0, before.cd0, 1e-12);
    EXPECT_NEAR(after.cl_trim, before.cl_trim, 1e-9);
}

// Cancel, Escape and the close button drop changed settings only after the
// user agrees, and leave the simulator as it was; an untouched form closes
// unasked.
TEST_F(SimWidgetTest, ClosingTheSettingsWithChangedValuesAsksFirst) {
    const double wind = view->model.wind_speed;
    halvane::testing::expect_closing_asks_before_dropping<SimSettingsDialog>(
        [this](Prompts& prompts) { return std::make_unique<SimSettingsDialog>(view.get(), nullptr, &prompts); },
        [wind](SimSettingsDialog& d) {
            d.wind->setValue(wind + 3.0);
            d.mass->setValue(d.mass->value() + 10.0);
        },
        2);
    EXPECT_NEAR(view->model.wind_speed, wind, 1e-12);
}

// A number typed key by key, in the locale's own decimal sign, or pasted, is
// taken when typed in full: "250" typed over a 200 m pier passed through
// 25 m, which cut the slope that pier bounds from 100 m to 17 m for good. One
// typed and left unentered still counts as a change when Escape closes the
// form.
TEST_F(SimWidgetTest, SettingsTakeANumberTypedKeyByKeyInFull) {
    struct Case {
        const char* locale;
        const char* box;
        const char* typed;
        bool pasted;
        double value;
    };
    const Case cases[] = {
        {"C", "pier", "250", false, 250.0},    {"de_DE", "pier", "250", false, 250.0},
        {"en_US", "pier", "260", false, 260.0}, {"C", "pier", "250", true, 250.0},
        {"de_DE", "wind", "1,5", false, 1.5},  {"en_US", "wind", "1.5", false, 1.5},
        {"C", "wind", "2.5", true, 2.5},       {"de_DE", "offshore", "15", false, 15.0},
    };
    const QLocale kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.box << " " << c.typed << (c.pasted ? " pasted" : ""));
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        view->cfg().set_offshore_m(20.0);
        view->cfg().set_pier_length_m(200.0);
        view->cfg().set_pier_slope_length_m(100.0);
        SimSettingsDialog dialog(view.get());
        dialog.show();
        const std::map<std::string, QDoubleSpinBox*> boxes = {
            {"pier", dialog.pier_len}, {"wind", dialog.wind}, {"offshore", dialog.offshore}};
        QDoubleSpinBox* box = boxes.at(c.box);
        box->selectAll();
        if (c.pasted) {
            box->findChild<QLineEdit*>()->insert(QString::fromLatin1(c.typed));
        } else {
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
        }
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_NEAR(box->value(), c.value, 1e-9);
        EXPECT_NEAR(dialog.slope_len->value(), 100.0, 1e-9);
        if (box != dialog.pier_len) {
            EXPECT_NEAR(dialog.pier_len->value(), 200.0, 1e-9);
        }
    }
    QLocale::setDefault(kept);

    view->cfg().set_offshore_m(20.0);
    view->cfg().set_pier_length_m(200.0);
    view->cfg().set_pier_slope_length_m(100.0);
    halvane::testing::ScriptedPrompts prompts;
    SimSettingsDialog dialog(view.get(), nullptr, &prompts);
    dialog.show();
    select_and_type(dialog.pier_len, QStringLiteral("250"));
    prompts.answers = {QMessageBox::No};
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_NEAR(dialog.pier_len->value(), 250.0, 1e-9);
    EXPECT_NEAR(dialog.slope_len->value(), 100.0, 1e-9);
}

// OK on a number the box cannot read (a pier of "1" m, shorter than the
// 20 m the box allows) says so and keeps the dialog open with the text as
// typed; it closed with the old length as if nothing had been typed, also
// when the click on OK took the focus and so turned the text back first. A
// length typed in full and not entered is the one OK writes.
TEST_F(SimWidgetTest, SettingsOkTellsANumberItCannotRead) {
    view->cfg().set_offshore_m(20.0);
    view->cfg().set_pier_length_m(200.0);
    view->cfg().set_pier_slope_length_m(100.0);
    halvane::testing::ScriptedPrompts prompts;
    SimSettingsDialog dialog(view.get(), nullptr, &prompts);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(halvane::testing::window_active(&dialog));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    select_and_type(dialog.pier_len, QStringLiteral("1"), Focus::first);
    QTest::mouseClick(ok, Qt::LeftButton);  // the focus moves to OK
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(prompts.shown.size(), 1);
    const QString told = LanguageManager::compose(prompts.shown.front());
    EXPECT_TRUE(told.contains(QStringLiteral("「1」は数値として読めません。20 m から 260 m まで"))) << told.toStdString();
    EXPECT_EQ(dialog.pier_len->text(), QStringLiteral("1 m"));

    select_and_type(dialog.pier_len, QStringLiteral("250"));
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_NEAR(dialog.pier_len->value(), 250.0, 1e-9);
}

TEST(SimSettingsInfo, GlideDistanceFromTheDeck) {
    const std::string text = settings_info_text(95.0, 12.0, 15.0, 0.022, 0.85, 10.0);
    GliderSpec spec;
    const double ld = spec.best_glide_ratio();
    EXPECT_EQ(text, "翼幅 13.4 m / 平均翼弦 0.89 m\u3000最良滑空比 L/D ≒ " + cformat("%.1f", ld) + "\u3000トリム速度 " +
                        cformat("%.1f", spec.trim_speed()) + " m/s\n無風なら高さ 10.0 m から理論上 約 " +
                        cformat("%.0f", 10.0 * ld) + " m 滑空");
}

}  // namespace
}  // namespace halvane::flight
