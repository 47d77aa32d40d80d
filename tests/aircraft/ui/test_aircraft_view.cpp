// The aircraft view without drawing: its vocabulary, construction of the two
// kinds, the rebuild, the dimension-editor modes, the mouse rules, part
// colours and visibility, the menus, loading an airframe and the status text.
#include <QApplication>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_stl.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/propeller_dialogs.h"
#include "propeller/ui/quorvel_dialog.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "support/overlay_fixtures.h"
#include "support/ui/aircraft_view_access.h"
#include "wing/analysis_overlay.h"
#include "common/ui/qt_number_text.h"

namespace halvane {
namespace {

using Access = AircraftViewTestAccess;

using testing::FakeAircraftEditors;
using testing::RecordingAircraftView;
using testing::StatusLog;

constexpr Qt::MouseButtons kNone = Qt::NoButton;

// ------------------------------------------------------------- vocabulary

TEST(AircraftVocabulary, PartLabelsNameTablePartsBladesAndOthers) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"wing_right", QStringLiteral("右主翼")},
        {"fin", QStringLiteral("垂直尾翼")},
        {"pilot_body", QStringLiteral("パイロット")},
        {"prop_spinner", QStringLiteral("スピナー")},
        {"prop_blade_3", QStringLiteral("プロペラブレード 3")},
        {"prop_blade_12", QStringLiteral("プロペラブレード 12")},
        {"keel", QStringLiteral("keel")},
        {"a_frame_right", QStringLiteral("a_frame_right")},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(part_label(name), label) << name;
    EXPECT_EQ(PART_LABELS().size(), 11u);
}

TEST(AircraftVocabulary, FirstLinePresetIsTheDefaultLineColour) {
    ASSERT_EQ(PANEL_LINE_PRESETS().size(), 9u);
    EXPECT_EXACT(PANEL_LINE_PRESETS().front().second, PANEL_LINE_COLOR);
    EXPECT_EQ(PANEL_LINE_PRESETS()[1].first, QStringLiteral("青"));
    EXPECT_EXACT(PANEL_LINE_PRESETS()[1].second, (Rgb{0.35, 0.62, 1.0}));
    EXPECT_EQ(AircraftGLWidget::LOAD_STEPS().size(), 6);
    for (const QString& step : AircraftGLWidget::LOAD_STEPS()) EXPECT_TRUE(step.endsWith(QChar(0x2026)));
}

// ----------------------------------------------------------- construction

class AircraftViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }

    std::unique_ptr<RecordingAircraftView> make(aircraft::AircraftKind kind) { return testing::make_view(kind, log); }

    bool logged(const QString& text) const {
        return std::find(log.texts.begin(), log.texts.end(), text) != log.texts.end();
    }

    StatusLog log;
    FakeAircraftEditors editors;
};

TEST_F(AircraftViewTest, KindsGetTheirPresetPilotAndPropeller) {
    auto glider = make(aircraft::AircraftKind::Glider);
    auto hpa = make(aircraft::AircraftKind::Hpa);
    EXPECT_EQ(glider->airframe, aircraft::glider_airframe());
    EXPECT_EQ(hpa->airframe, aircraft::human_powered_airframe());
    for (auto* view : {glider.get(), hpa.get()}) {
        EXPECT_DOUBLE_EQ(view->zoom, AircraftGLWidget::DEFAULT_AIRCRAFT_ZOOM);
        EXPECT_EQ(Access::panel_serial(*view), 1);
        EXPECT_TRUE(view->wireframe);
        EXPECT_TRUE(view->hasMouseTracking());
        EXPECT_TRUE(view->parts.contains("pilot_body"));
        EXPECT_FALSE(Access::solid_seam_lines(*view).empty());
    }
    EXPECT_TRUE(Access::prop_names(*glider).empty());
    ASSERT_FALSE(Access::prop_names(*hpa).empty());
    for (const std::string& name : Access::prop_names(*hpa)) EXPECT_EQ(name.rfind("prop_", 0), 0u);

    // The glider's prone pilot lies 0.5 m further aft than at offset 0; the
    // human-powered pilot sits at offset 0.
    EXPECT_DOUBLE_EQ(glider->pilot_offset_z_m, 0.5);
    EXPECT_DOUBLE_EQ(hpa->pilot_offset_z_m, 0.0);
    const PartMesh at_zero = aircraft::build_glider_pilot(glider->airframe, 0.0, 0.0);
    const MeshVertices& shown = glider->parts.at("pilot_body").vertices;
    ASSERT_EQ(shown.rows(), at_zero.vertices.rows());
    EXPECT_NEAR(shown.col(2).mean() - at_zero.vertices.col(2).mean(), 0.5, 1e-9);
    EXPECT_EXACT(hpa->parts.at("pilot_body").vertices, aircraft::build_hpa_pilot(hpa->airframe, 0.0, 0.0).vertices);
}

TEST_F(AircraftViewTest, CompassSpeaksTheModellingFrame) {
    auto view = make(aircraft::AircraftKind::Glider);
    EXPECT_EQ(*axis_map_find(view->GIZMO_AXIS_LABELS(), QStringLiteral("y")), QStringLiteral("z"));
    EXPECT_EQ(*axis_map_find(view->GIZMO_AXIS_LABELS(), QStringLiteral("z")), QStringLiteral("y"));
    EXPECT_EQ(*axis_map_find(view->GIZMO_AXIS_LABELS(), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(*axis_map_find(view->GIZMO_LABEL_SIGNS(), QStringLiteral("x")), -1);
    EXPECT_EQ(*axis_map_find(view->GIZMO_LABEL_SIGNS(), QStringLiteral("z")), 1);
    // The colour follows the letter: the internal y axis shows Z in green.
    const QColor z = *axis_map_find(view->GIZMO_AXIS_COLORS(), QStringLiteral("z"));
    EXPECT_EQ(z, QColor(90, 200, 90));
}

TEST_F(AircraftViewTest, RebuildReportsThreeStepsAndAdvancesTheSerial) {
    auto view = make(aircraft::AircraftKind::Glider);
    int reports = 0;
    Access::rebuild_propeller(*view, [&] { ++reports; });
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(Access::panel_serial(*view), 2);
    view->rebuild_model();
    EXPECT_EQ(Access::panel_serial(*view), 3);
    // The prefetch waits for the shape to settle.
    ASSERT_NE(Access::panel_prefetch_timer(*view), nullptr);
    EXPECT_TRUE(Access::panel_prefetch_timer(*view)->isActive());
    EXPECT_TRUE(Access::panel_prefetch_timer(*view)->isSingleShot());
    EXPECT_EQ(Access::panel_prefetch_timer(*view)->interval(), AircraftGLWidget::PANEL_PREFETCH_DELAY_MS);
    EXPECT_EQ(Access::panel_task_serial(*view), -1);
}

TEST_F(AircraftViewTest, HangGliderBringsItsOwnPilotAndNoSeams) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->load_airframe(aircraft::hang_glider_airframe());
    EXPECT_TRUE(Access::solid_seam_lines(*view).empty());
    ASSERT_TRUE(view->parts.contains("pilot_body"));
    EXPECT_EXACT(view->parts.at("pilot_body").vertices, aircraft::build_hang_glider(view->airframe).at("pilot_body").vertices);
}

TEST_F(AircraftViewTest, SpinToggleNeedsANosePropeller) {
    auto glider = make(aircraft::AircraftKind::Glider);
    glider->spin_enabled = true;
    glider->toggle_spin();
    EXPECT_FALSE(glider->spin_enabled);
    EXPECT_TRUE(log.texts.empty());
    auto hpa = make(aircraft::AircraftKind::Hpa);
    hpa->toggle_spin();
    EXPECT_TRUE(hpa->spin_enabled);
    hpa->toggle_spin();
    EXPECT_FALSE(hpa->spin_enabled);
}

// --------------------------------------------------------- dimension modes

TEST_F(AircraftViewTest, SnapFirstThenTheEditorOpensOneTurnAfterTheAnimation) {
    auto view = make(aircraft::AircraftKind::Glider);
    std::vector<std::pair<bool, DrawingView>> calls;
    view->planform_callback = [&](bool on, DrawingView mode) { calls.emplace_back(on, mode); };
    view->spin_enabled = true;
    EXPECT_TRUE(view->apply_planform_mode(true, DrawingView::Side));
    EXPECT_FALSE(view->spin_enabled);
    EXPECT_EQ(Access::pending_planform_mode(*view), DrawingView::Side);
    EXPECT_TRUE(Access::anim_active(*view));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(true, DrawingView::Side));
    EXPECT_FALSE(view->planform_active());

    for (int i = 0; i < 7; ++i) Access::update_anim(*view);
    EXPECT_FALSE(Access::anim_active(*view));
    EXPECT_FALSE(Access::pending_planform_mode(*view));
    EXPECT_FALSE(view->planform_active());  // not before the next event-loop turn
    QCoreApplication::processEvents();
    ASSERT_NE(editors.side, nullptr);
    EXPECT_TRUE(view->planform_active());
    EXPECT_EQ(view->planform_mode(), DrawingView::Side);
    EXPECT_EQ(view->active_overlay(), editors.side);
    // The camera looks from the right-wing side.
    const Eigen::Matrix3d expected = Access::axis_view_matrix(QStringLiteral("x"), 1.0);
    EXPECT_TRUE(rotation_matrix(view->trackball.orientation).isApprox(expected, 1e-9));
}

TEST_F(AircraftViewTest, HangGliderRefusesFrontAndSide) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->load_airframe(aircraft::hang_glider_airframe());
    EXPECT_TRUE(view->supports_dimension_mode(DrawingView::Plan));
    EXPECT_TRUE(view->supports_dimension_editing());
    std::vector<std::pair<bool, DrawingView>> calls;
    view->planform_callback = [&](bool on, DrawingView mode) { calls.emplace_back(on, mode); };
    const Eigen::Quaterniond before = view->trackball.orientation;
    EXPECT_FALSE(view->apply_planform_mode(true, DrawingView::Front));
    EXPECT_FALSE(Access::anim_active(*view));
    EXPECT_TRUE(view->trackball.orientation.isApprox(before));
    EXPECT_EQ(log.last(), QStringLiteral("ハンググライダーの正面図・側面図の寸法表示は今後実装予定です"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(false, DrawingView::Front));
    EXPECT_FALSE(view->planform_active());

    // From the compass the camera completes its snap, and the editor stays closed.
    calls.clear();
    view->snap_view(QStringLiteral("x"), 1.0);
    EXPECT_TRUE(Access::anim_active(*view));
    EXPECT_FALSE(Access::pending_planform_mode(*view));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(false, DrawingView::Side));
}

TEST_F(AircraftViewTest, CompassClicksChooseTheMode) {
    auto view = make(aircraft::AircraftKind::Glider);
    const std::vector<std::tuple<QString, double, std::optional<DrawingView>>> cases = {
        {QStringLiteral("y"), 1.0, DrawingView::Plan},  {QStringLiteral("z"), -1.0, DrawingView::Front},
        {QStringLiteral("z"), 1.0, DrawingView::Front}, {QStringLiteral("x"), -1.0, DrawingView::Side},
        {QStringLiteral("y"), -1.0, std::nullopt},
    };
    for (const auto& [axis, sign, mode] : cases) {
        Access::pending_planform_mode(*view).reset();
        view->snap_view(axis, sign);
        EXPECT_EQ(Access::pending_planform_mode(*view), mode) << axis.toStdString() << sign;
    }
    // From below an open editor closes.
    view->apply_planform_mode(true, DrawingView::Plan, false);
    EXPECT_TRUE(view->planform_active());
    view->snap_view(QStringLiteral("y"), -1.0);
    EXPECT_FALSE(view->planform_active());
}

TEST_F(AircraftViewTest, DirectSwitchesHideTheOtherEditorAndLeavePanelDisplayForSide) {
    auto view = make(aircraft::AircraftKind::Glider);
    std::vector<std::pair<bool, DrawingView>> calls;
    view->planform_callback = [&](bool on, DrawingView mode) { calls.emplace_back(on, mode); };
    // Closing on a view that never had an editor makes the plan editor hidden.
    view->apply_planform_mode(false);
    ASSERT_NE(editors.plan, nullptr);
    EXPECT_FALSE(editors.plan->isVisibleTo(view.get()));
    EXPECT_EQ(calls.back(), std::make_pair(false, DrawingView::Plan));

    view->apply_planform_mode(true, DrawingView::Front, false);
    EXPECT_TRUE(editors.plan->isVisibleTo(view.get()));
    EXPECT_EQ(view->planform_mode(), DrawingView::Front);
    view->panel_display = true;
    view->wireframe = true;
    view->apply_planform_mode(true, DrawingView::Side, false);
    EXPECT_FALSE(editors.plan->isVisibleTo(view.get()));
    EXPECT_TRUE(editors.side->isVisibleTo(view.get()));
    EXPECT_FALSE(view->panel_display);
    EXPECT_FALSE(view->wireframe);
    EXPECT_TRUE(logged(QStringLiteral("側面図ではソリッド表示にしました（パネル法表示は断面を直すたびに作り直しが入るため）")));
    EXPECT_FALSE(Access::panel_prefetch_allowed(*view));

    // After closing, the plan editor's last presentation is what the callback carries.
    view->apply_planform_mode(true, DrawingView::Front, false);
    view->apply_planform_mode(false);
    EXPECT_EQ(view->planform_mode(), DrawingView::Front);
    EXPECT_EQ(calls.back(), std::make_pair(false, DrawingView::Front));
    EXPECT_TRUE(Access::panel_prefetch_allowed(*view));
}

TEST_F(AircraftViewTest, ResetViewDropsAPendingEditor) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->apply_planform_mode(true, DrawingView::Plan);
    view->zoom = 3.0;
    view->reset_view();
    EXPECT_FALSE(Access::pending_planform_mode(*view));
    EXPECT_DOUBLE_EQ(view->zoom, AircraftGLWidget::DEFAULT_AIRCRAFT_ZOOM);
    for (int i = 0; i < 8; ++i) Access::update_anim(*view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->planform_active());
}

// ------------------------------------------------------------- mouse rules

TEST_F(AircraftViewTest, RightClickOpensThePartMenuOnlyWithoutADrag) {
    auto view = make(aircraft::AircraftKind::Glider);
    const std::vector<std::pair<QPointF, bool>> cases = {
        {{104.0, 104.0}, true},   // exactly 4 pixels: still a click
        {{105.0, 100.0}, false},  // 5 pixels: a pan
        {{100.0, 95.0}, false},
    };
    for (const auto& [to, menu] : cases) {
        view->part_menus.clear();
        testing::send_mouse(*view, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
        testing::send_mouse(*view, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
        testing::send_mouse(*view, QEvent::MouseButtonRelease, to, Qt::RightButton, kNone);
        EXPECT_EQ(view->part_menus.size(), menu ? 1u : 0u) << to.x() << "," << to.y();
        EXPECT_FALSE(Access::right_press_pos(*view));
    }
}

TEST_F(AircraftViewTest, LeftDragClosesAnOpenEditorAndCancelsAPendingOne) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->apply_planform_mode(true, DrawingView::Side, false);
    ASSERT_TRUE(view->planform_active());
    testing::send_mouse(*view, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    testing::send_mouse(*view, QEvent::MouseMove, {205, 200}, Qt::NoButton, Qt::LeftButton);
    testing::send_mouse(*view, QEvent::MouseButtonRelease, {205, 200}, Qt::LeftButton, kNone);
    EXPECT_FALSE(view->planform_active());
    EXPECT_TRUE(logged(QStringLiteral("機体を回したので側面図の胴体断面編集を終了しました")));

    view->apply_planform_mode(true, DrawingView::Plan);
    ASSERT_TRUE(Access::pending_planform_mode(*view));
    testing::send_mouse(*view, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    testing::send_mouse(*view, QEvent::MouseMove, {200, 205}, Qt::NoButton, Qt::LeftButton);
    testing::send_mouse(*view, QEvent::MouseButtonRelease, {200, 205}, Qt::LeftButton, kNone);
    EXPECT_FALSE(Access::pending_planform_mode(*view));
    for (int i = 0; i < 8; ++i) Access::update_anim(*view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->planform_active());
}

// ------------------------------------------------------------ hover, pick

class AircraftPickTest : public AircraftViewTest {
protected:
    void SetUp() override {
        view = make(aircraft::AircraftKind::Glider);
        testing::look_along(*view, QStringLiteral("y"), 1.0);  // from above
    }
    QPointF pixel_of(const Eigen::Vector3d& p) const { return testing::project_model_point(*view, p); }
    std::unique_ptr<RecordingAircraftView> view;
};

TEST_F(AircraftPickTest, NearestVisiblePartWinsAndThePilotIsNeverPicked) {
    const Eigen::Vector3d wing = aircraft::wing_station_point(view->airframe, 0.5, 1.0, 0.5).point;
    const QPointF over_wing = pixel_of(wing);
    EXPECT_EQ(Access::pick_part_at(*view, over_wing.x(), over_wing.y()), std::optional<std::string>("wing_right"));
    auto blade = Access::pick_blade(*view, over_wing.x(), over_wing.y());
    ASSERT_TRUE(blade);
    EXPECT_EQ(blade->part, "wing_right");
    EXPECT_EXACT(blade->radius_mm, 0.0);

    // The canopy lies over the fuselage and the pilot: hiding it shows the
    // fuselage; hiding both finds nothing although the pilot lies below.
    const auto& canopy = view->parts.at("canopy").vertices;
    const Eigen::Vector3d top = canopy.row(0) * 0.0 + canopy.colwise().mean();
    const QPointF over_canopy = pixel_of(Eigen::Vector3d(0.0, top[1], top[2]));
    EXPECT_EQ(Access::pick_part_at(*view, over_canopy.x(), over_canopy.y()), std::optional<std::string>("canopy"));
    view->set_part_hidden("canopy", true);
    EXPECT_EQ(Access::pick_part_at(*view, over_canopy.x(), over_canopy.y()), std::optional<std::string>("fuselage"));
    view->set_part_hidden("fuselage", true);
    EXPECT_EQ(Access::pick_part_at(*view, over_canopy.x(), over_canopy.y()), std::nullopt);
    // Hiding never rebuilt the pick table.
    EXPECT_EQ(Access::pick_faces_serial(*view), Access::panel_serial(*view));
    EXPECT_FALSE(Access::pick_faces_of_parts(*view).contains("pilot_body"));
}

TEST_F(AircraftPickTest, HoverFollowsThePointerQuietlyWithinAPart) {
    const QPointF over_wing = pixel_of(aircraft::wing_station_point(view->airframe, 0.5, -1.0, 0.5).point);
    testing::send_mouse(*view, QEvent::MouseMove, over_wing, Qt::NoButton, kNone);
    EXPECT_EQ(view->hover_part, std::optional<std::string>("wing_left"));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.last(), QStringLiteral("左主翼（右クリックで色・表示を調整）"));
    testing::send_mouse(*view, QEvent::MouseMove, over_wing + QPointF(1, 0), Qt::NoButton, kNone);
    EXPECT_EQ(log.texts.size(), 1u);
    // A move with a button held leaves it alone; the background clears it silently.
    testing::send_mouse(*view, QEvent::MouseMove, {2, 2}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(view->hover_part, std::optional<std::string>("wing_left"));
    testing::send_mouse(*view, QEvent::MouseMove, {2, 2}, Qt::NoButton, kNone);
    EXPECT_FALSE(view->hover_part);
    EXPECT_EQ(log.texts.size(), 1u);
    // Leaving the widget clears it; an open editor keeps it clear.
    testing::send_mouse(*view, QEvent::MouseMove, over_wing, Qt::NoButton, kNone);
    QEvent leave(QEvent::Leave);
    view->leaveEvent(&leave);
    EXPECT_FALSE(view->hover_part);
    view->apply_planform_mode(true, DrawingView::Plan, false);
    testing::send_mouse(*view, QEvent::MouseMove, over_wing, Qt::NoButton, kNone);
    EXPECT_FALSE(view->hover_part);
}

TEST_F(AircraftPickTest, TheSpinningPropellerIsPickedAtRest) {
    view.reset();
    view = make(aircraft::AircraftKind::Hpa);
    testing::look_along(*view, QStringLiteral("z"), -1.0);  // from ahead
    const std::string blade = "prop_blade_1";
    ASSERT_TRUE(view->parts.contains(blade));
    const Eigen::Vector3d point = view->parts.at(blade).vertices.colwise().mean();
    view->spin_deg = 90.0;
    const QPointF at = [&] {
        const double saved = view->spin_deg;
        view->spin_deg = 0.0;
        const QPointF p = pixel_of(point);
        view->spin_deg = saved;
        return p;
    }();
    const auto picked = Access::pick_part_at(*view, at.x(), at.y());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->rfind("prop_", 0), 0u);
    EXPECT_DOUBLE_EQ(view->spin_deg, 90.0);
}

TEST(AircraftRayTests, TriangleTestsAgreeOnEdgesBacksAndTheOrigin) {
    const Eigen::Vector3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    PickFaces faces;
    faces.vertices.resize(3, 3);
    faces.vertices << 0, 0, 0, 1, 0, 0, 0, 1, 0;
    faces.triangles.resize(1, 3);
    faces.triangles << 0, 1, 2;
    struct Case {
        Eigen::Vector3d origin, direction;
        std::optional<double> t;
    };
    const std::vector<Case> cases = {
        {{0.25, 0.25, 2.0}, {0, 0, -1}, 2.0},   // through the inside
        {{0.25, 0.25, -3.0}, {0, 0, 1}, 3.0},   // from behind
        {{0.5, 0.5, 1.0}, {0, 0, -1}, 1.0},     // on the hypotenuse
        {{0.0, 0.0, 1.0}, {0, 0, -1}, 1.0},     // through a corner
        {{0.6, 0.6, 1.0}, {0, 0, -1}, std::nullopt},
        {{0.25, 0.25, -1.0}, {0, 0, -1}, std::nullopt},  // the triangle lies behind the origin
        {{0.25, 0.25, 1.0}, {1, 0, 0}, std::nullopt},    // parallel
    };
    for (const Case& k : cases) {
        const auto batched = Access::ray_faces_distance(k.origin, k.direction, faces);
        const auto single = Access::ray_triangle_distance(k.origin, k.direction, a, b, c);
        ASSERT_EQ(batched.has_value(), k.t.has_value()) << k.origin.transpose();
        ASSERT_EQ(single.has_value(), k.t.has_value()) << k.origin.transpose();
        if (k.t) {
            EXPECT_NEAR(*batched, *k.t, 1e-12);
            EXPECT_NEAR(*single, *k.t, 1e-12);
        }
    }
    // The nearer of two triangles wins.
    faces.vertices.conservativeResize(6, 3);
    faces.vertices.bottomRows(3) << 0, 0, 0.5, 1, 0, 0.5, 0, 1, 0.5;
    faces.triangles.conservativeResize(2, 3);
    faces.triangles.row(1) << 3, 4, 5;
    EXPECT_NEAR(*Access::ray_faces_distance({0.2, 0.2, 2.0}, {0, 0, -1}, faces), 1.5, 1e-12);
}

// ------------------------------------------------------------ part colours

TEST_F(AircraftViewTest, PartColoursOutliveRebuildsAndReturnToTheBuiltColour) {
    auto view = make(aircraft::AircraftKind::Glider);
    const Rgb built = view->parts.at("fin").color;
    Access::solid_lists_serial(*view) = Access::panel_serial(*view);
    Access::lists_dirty(*view) = false;
    view->set_part_color("fin", Rgb{1, 0, 0});
    EXPECT_EXACT(view->parts.at("fin").color, (Rgb{1.0, 0.0, 0.0}));
    EXPECT_EQ(Access::solid_lists_serial(*view), -1);
    EXPECT_TRUE(Access::lists_dirty(*view));
    view->rebuild_model();
    EXPECT_EXACT(view->parts.at("fin").color, (Rgb{1.0, 0.0, 0.0}));
    EXPECT_EXACT(view->default_part_color("fin"), built);
    view->set_part_color("fin", std::nullopt);
    EXPECT_EXACT(view->parts.at("fin").color, built);
    EXPECT_FALSE(view->part_colors.contains("fin"));

    // An override of a part the airframe lacks waits for a rebuild that makes it.
    view->set_part_color("prop_spinner", Rgb{0, 1, 0});
    EXPECT_FALSE(view->parts.contains("prop_spinner"));
    Access::solid_lists_serial(*view) = 5;
    view->set_part_color("prop_spinner", std::nullopt);  // never built: nothing else happens
    EXPECT_EQ(Access::solid_lists_serial(*view), 5);
    view->set_part_color("prop_spinner", Rgb{0, 1, 0});
    view->airframe.has_propeller = true;
    view->rebuild_model();
    EXPECT_EXACT(view->parts.at("prop_spinner").color, (Rgb{0.0, 1.0, 0.0}));

    // Line colours and hiding touch no list.
    Access::panel_lists_serial(*view) = Access::panel_serial(*view);
    view->set_panel_line_color("fin", PANEL_LINE_PRESETS()[1].second);
    view->set_part_hidden("fin", true);
    view->set_part_hidden("fin", false);
    view->set_part_hidden("canopy", false);
    EXPECT_EQ(Access::panel_lists_serial(*view), Access::panel_serial(*view));
    EXPECT_TRUE(view->hidden_parts.empty());
    view->set_panel_line_color("fin", std::nullopt);
    EXPECT_TRUE(view->panel_line_colors.empty());
}

// ----------------------------------------------------------------- menus

TEST_F(AircraftViewTest, PartMenuOfTheFuselageInSolidDisplay) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->record_part_menus = false;
    testing::look_along(*view, QStringLiteral("y"), 1.0);
    const Eigen::Vector3d nose(0.0, 0.0, view->airframe.nose_z() + 0.6);
    const QPointF at = testing::project_model_point(*view, nose);
    ASSERT_EQ(Access::pick_part_at(*view, at.x(), at.y()), std::optional<std::string>("fuselage"));
    QStringList texts;
    testing::capture_menu(texts);
    view->show_part_menu(at.x(), at.y(), QPoint(10, 10));
    const QStringList expected = {
        QStringLiteral("~胴体"), QStringLiteral("-"), QStringLiteral("色を変更..."),
        QStringLiteral("~色の色を既定に戻す"), QStringLiteral("-"), QStringLiteral("側面図で胴体断面を編集"),
        QStringLiteral("グライダーの諸元を編集..."), QStringLiteral("-"), QStringLiteral("胴体を隠す"),
        QStringLiteral("~隠したパートをすべて表示"),
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(view->hover_part, std::optional<std::string>("fuselage"));

    // Hiding from the menu clears the highlight and reports how to undo it.
    testing::choose_in_menus({QStringLiteral("胴体を隠す")});
    view->show_part_menu(at.x(), at.y(), QPoint(10, 10));
    EXPECT_TRUE(view->hidden_parts.count("fuselage"));
    EXPECT_FALSE(view->hover_part);
    EXPECT_EQ(log.last(), QStringLiteral("胴体を隠しました（右クリック →「隠したパートをすべて表示」で戻ります）"));
}

TEST_F(AircraftViewTest, PanelDisplayMenuSetsLineColoursAndTheDialogSetsPartColours) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->record_part_menus = false;
    testing::look_along(*view, QStringLiteral("y"), 1.0);
    const QPointF at = testing::project_model_point(
        *view, aircraft::wing_station_point(view->airframe, 0.4, 1.0, 0.5).point);
    view->panel_display = true;
    QStringList texts;
    testing::capture_menu(texts);
    view->show_part_menu(at.x(), at.y(), QPoint(10, 10));
    ASSERT_GE(texts.size(), 3);
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("線の色[白（既定）|青|水色|緑|黄|橙|赤|桃|黒|-|その他の色...]")))
        << texts[2].toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("平面図で主翼の寸法を編集")));

    testing::choose_in_menus({QStringLiteral("線の色"), QStringLiteral("青")});
    view->show_part_menu(at.x(), at.y(), QPoint(10, 10));
    EXPECT_EXACT(view->panel_line_colors.at("wing_right"), (Rgb{0.35, 0.62, 1.0}));
    EXPECT_EQ(log.last(), QStringLiteral("右主翼の網目の線を青にしました"));
    testing::choose_in_menus({QStringLiteral("線の色を既定に戻す")});
    view->show_part_menu(at.x(), at.y(), QPoint(10, 10));
    EXPECT_FALSE(view->panel_line_colors.contains("wing_right"));
    EXPECT_EQ(log.last(), QStringLiteral("右主翼の線の色を既定に戻しました"));

    // Solid display: the colour dialog opens on the part's colour.
    view->panel_display = false;
    QColor initial;
    testing::when_modal_opens([&initial](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        if (!dialog) return;
        initial = dialog->currentColor();
        dialog->setCurrentColor(QColor(255, 0, 0));
        dialog->accept();
    });
    Access::choose_part_color(*view, "wing_right");
    const Rgb built = *view->default_part_color("wing_right");
    EXPECT_NEAR(initial.redF(), built[0], 1.0 / 255);
    EXPECT_EXACT(view->part_colors.at("wing_right"), (Rgb{1.0, 0.0, 0.0}));
    EXPECT_EQ(log.last(), QStringLiteral("右主翼の面の色を #FF0000 にしました"));
}

TEST_F(AircraftViewTest, PartEditEntriesFollowWhatTheAirframeSupports) {
    auto view = make(aircraft::AircraftKind::Hpa);
    view->record_part_menus = false;
    testing::look_along(*view, QStringLiteral("z"), -1.0);
    const Eigen::Vector3d spinner = view->parts.at("prop_spinner").vertices.colwise().mean();
    const QPointF at = testing::project_model_point(*view, spinner);
    ASSERT_EQ(Access::pick_part_at(*view, at.x(), at.y()), std::optional<std::string>("prop_spinner"));
    QStringList texts;
    testing::capture_menu(texts);
    view->show_part_menu(at.x(), at.y(), QPoint(10, 10));
    EXPECT_TRUE(texts.contains(QStringLiteral("プロペラ諸元を編集...")));
    EXPECT_FALSE(texts.contains(QStringLiteral("側面図で胴体断面を編集")));
    EXPECT_FALSE(texts.contains(QStringLiteral("平面図で主翼の寸法を編集")));
}

TEST_F(AircraftViewTest, TheMenusNameTheAirframeAsTypedInEnglish) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    auto glider = make(aircraft::AircraftKind::Glider);
    glider->record_propeller_menus = false;
    glider->airframe.label = "試作機";
    manager->set_language("en", false);
    QStringList texts;
    testing::capture_menu(texts);
    glider->show_propeller_menu(QPoint(5, 5));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("試作機 — Edit Specifications..."), QStringLiteral("-"),
                                  QString::fromStdString(english_form("既定の諸元に戻す"))}));
    manager->set_language("ja", false);
    testing::capture_menu(texts);
    glider->show_propeller_menu(QPoint(5, 5));
    EXPECT_EQ(texts.value(0), QStringLiteral("試作機の諸元を編集..."));
}

// The status line composed in English keeps the airframe's label as typed and
// translates the program's own words around it (the default airfoil "内蔵").
TEST_F(AircraftViewTest, TheStatusLineNamesTheAirframeAsTypedInEnglish) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    auto glider = make(aircraft::AircraftKind::Glider);
    glider->airframe.label = "試作機";
    manager->set_language("en", false);
    const QString text = LanguageManager::compose(glider->status_text());
    EXPECT_TRUE(text.startsWith(QStringLiteral("試作機 "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(english_form("内蔵")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("翼幅"))) << text.toStdString();
    // Its items stand apart by the Japanese line's gaps ("試作機 Span: 13.40 m
    // Main wing area: ..." ran together before).
    EXPECT_TRUE(text.startsWith(QStringLiteral("試作機    Span: 13.40 m    Main wing area: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" / Tail built-in    Display mode: "))) << text.toStdString();
    manager->set_language("ja", false);
    EXPECT_TRUE(LanguageManager::compose(glider->status_text()).startsWith(QStringLiteral("試作機    翼幅: ")));
}

TEST_F(AircraftViewTest, PropellerMenuAndClickReport) {
    auto glider = make(aircraft::AircraftKind::Glider);
    glider->record_propeller_menus = false;
    QStringList texts;
    testing::capture_menu(texts);
    glider->show_propeller_menu(QPoint(5, 5));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("グライダーの諸元を編集..."), QStringLiteral("-"),
                                  QStringLiteral("既定の諸元に戻す")}));

    auto hpa = make(aircraft::AircraftKind::Hpa);
    hpa->record_propeller_menus = false;
    hpa->spin_enabled = true;
    testing::capture_menu(texts);
    hpa->show_propeller_menu(QPoint(5, 5));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("人力プロペラ機の諸元を編集..."), QStringLiteral("プロペラ諸元を編集..."),
                                  QStringLiteral("-"), QStringLiteral("プロペラの回転を停止"),
                                  QStringLiteral("既定の諸元に戻す")}));
    testing::choose_in_menus({QStringLiteral("プロペラの回転を停止")});
    hpa->show_propeller_menu(QPoint(5, 5));
    EXPECT_FALSE(hpa->spin_enabled);

    // A left click on a part names it and opens the propeller menu.
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    glider->record_propeller_menus = true;
    const QPointF at = testing::project_model_point(
        *glider, aircraft::wing_station_point(glider->airframe, 0.5, 1.0, 0.5).point);
    testing::send_mouse(*glider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    testing::send_mouse(*glider, QEvent::MouseButtonRelease, at, Qt::LeftButton, kNone);
    EXPECT_EQ(log.last(), QStringLiteral("wing_right を選択"));
    EXPECT_EQ(glider->propeller_menus.size(), 1u);
}

// ------------------------------------------------------- loading, editing

TEST_F(AircraftViewTest, LoadingTakesACopyAndReportsEveryStep) {
    auto view = make(aircraft::AircraftKind::Hpa);
    aircraft::AircraftSpec record = aircraft::tessaro_glider_airframe();
    record.label = "  ";
    record.span_m = 21.0;
    const aircraft::AircraftSpec untouched = record;
    geometry::PropellerSpec propeller = geometry::default_propeller_spec();
    propeller.n_blades = 3;
    std::vector<std::tuple<int, int, QString>> calls;
    // The window hears of the new airframe before the last report.
    view->model_changed_callback = [&] { calls.emplace_back(-1, -1, QStringLiteral("changed")); };
    view->load_airframe(record, propeller,
                        [&](int done, int total, const QString& message) { calls.emplace_back(done, total, message); });
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[6], std::make_tuple(-1, -1, QStringLiteral("changed")));
    calls.erase(calls.begin() + 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i], std::make_tuple(i, 6, AircraftGLWidget::LOAD_STEPS()[i]));
    }
    EXPECT_EQ(calls[6], std::make_tuple(6, 6, QStringLiteral("完了")));
    EXPECT_EQ(record, untouched);  // the caller's record is not changed
    EXPECT_TRUE(view->airframe.has_propeller);  // the kind decides
    EXPECT_EQ(view->airframe.label, "人力プロペラ機");
    EXPECT_DOUBLE_EQ(view->airframe.span_m, 21.0);
    EXPECT_EQ(view->spec.n_blades, 3);
    EXPECT_EQ(Access::prop_names(*view).size(), 5u);
    // Later edits of the view do not reach the caller's record.
    view->airframe.span_m = 30.0;
    EXPECT_DOUBLE_EQ(record.span_m, 21.0);

    auto glider = make(aircraft::AircraftKind::Glider);
    aircraft::AircraftSpec with_propeller = aircraft::human_powered_airframe();
    with_propeller.label = "Mine";
    glider->load_airframe(with_propeller, propeller);
    EXPECT_FALSE(glider->airframe.has_propeller);
    EXPECT_EQ(glider->airframe.label, "Mine");
    EXPECT_EQ(glider->spec.n_blades, geometry::default_propeller_spec().n_blades);
    EXPECT_TRUE(Access::prop_names(*glider).empty());
}

TEST_F(AircraftViewTest, AFailedLoadLeavesThePreviousAirframeOnScreen) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->apply_planform_mode(true, DrawingView::Plan, false);
    const aircraft::AircraftSpec before = view->airframe;
    const std::vector<std::string> parts_before = view->parts.keys();
    const Rgb wing_before = view->parts.at("wing_right").color;
    aircraft::AircraftSpec other = aircraft::tessaro_glider_airframe();
    // The caller's progress fails while the model tree is rebuilt (step 4),
    // after the new shape was built.
    auto fail_late = [](int done, int, const QString&) {
        if (done == 4) throw InvalidValue("中断");
    };
    EXPECT_THROW(view->load_airframe(other, std::nullopt, fail_late), InvalidValue);
    EXPECT_EQ(view->airframe, before);
    EXPECT_EQ(view->parts.keys(), parts_before);
    EXPECT_EXACT(view->parts.at("wing_right").color, wing_before);
    const double half_span = view->parts.at("wing_right").vertices.col(0).maxCoeff();
    EXPECT_NEAR(half_span, before.span_m / 2, 0.2);

    // Failing before the shape is built leaves the parts untouched too.
    const int serial = Access::panel_serial(*view);
    auto fail_early = [](int done, int, const QString&) {
        if (done == 2) throw InvalidValue("中断");
    };
    EXPECT_THROW(view->load_airframe(other, std::nullopt, fail_early), InvalidValue);
    EXPECT_EQ(view->airframe, before);
    EXPECT_EQ(Access::panel_serial(*view), serial);
}

TEST_F(AircraftViewTest, BladeCountResetAndStatusText) {
    auto glider = make(aircraft::AircraftKind::Glider);
    glider->set_blade_count(3);
    EXPECT_EQ(glider->spec.n_blades, geometry::default_propeller_spec().n_blades);
    EXPECT_TRUE(log.texts.empty());
    glider->wireframe = false;
    const QString text = LanguageManager::compose(glider->status_text());
    EXPECT_TRUE(text.startsWith(QStringLiteral("グライダー    翼幅: 13.40 m    主翼面積: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("    翼型: 主翼 内蔵 / 尾翼 内蔵    表示モード: ")));
    EXPECT_FALSE(text.contains(QStringLiteral("プロペラ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("    表示モード: ソリッド")));
    glider->wireframe = true;
    glider->panel_display = true;
    EXPECT_TRUE(LanguageManager::compose(glider->status_text()).endsWith(QStringLiteral("パネル法")));

    auto hpa = make(aircraft::AircraftKind::Hpa);
    hpa->set_blade_count(3);
    EXPECT_EQ(hpa->spec.n_blades, 3);
    EXPECT_EQ(log.last(), QStringLiteral("ブレード枚数を 3 枚に変更しました"));
    EXPECT_TRUE(LanguageManager::compose(hpa->status_text()).contains(QStringLiteral("    プロペラ: φ3.0 m / 3枚    表示モード: ")));
    hpa->airframe.span_m = 10.0;
    hpa->reset_spec();
    EXPECT_EQ(hpa->airframe, aircraft::human_powered_airframe());
    EXPECT_EQ(hpa->spec.n_blades, 3);  // the propeller is not reset
    EXPECT_EQ(log.last(), QStringLiteral("人力プロペラ機の諸元を既定値に戻しました"));
}

TEST_F(AircraftViewTest, AirframeDialogWritesBackWhatTheUserChanged) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->airframe.fuselage_radius_m = 0.41234;  // more decimals than its input shows
    view->rebuild_model();
    const int serial = Access::panel_serial(*view);
    testing::when_modal_opens([](QWidget* widget) {
        if (auto* dialog = qobject_cast<AircraftDialog*>(widget)) dialog->reject();
    });
    view->edit_airframe();
    EXPECT_EQ(Access::panel_serial(*view), serial);
    EXPECT_TRUE(log.texts.empty());

    testing::when_modal_opens([](QWidget* widget) {
        auto* dialog = qobject_cast<AircraftDialog*>(widget);
        if (!dialog) return;
        dialog->span->setValue(15.0);
        dialog->accept();
    });
    view->edit_spec();  // the inherited entry opens the airframe dialog
    EXPECT_DOUBLE_EQ(view->airframe.span_m, 15.0);
    EXPECT_DOUBLE_EQ(view->airframe.fuselage_radius_m, 0.41234);
    EXPECT_EQ(Access::panel_serial(*view), serial + 1);
    EXPECT_EQ(LanguageManager::compose(log.last()),
              QStringLiteral("グライダーの諸元を更新しました (翼幅 15.0 m / S=") +
                  fixed_text(view->airframe.wing_area(), 1) + QStringLiteral(" m² / AR=") +
                  fixed_text(view->airframe.aspect_ratio(), 1) + QStringLiteral(")"));

    // In English the label the user typed stays as typed (it read
    // "Details specifications updated").
    const QString typed = QStringLiteral("試作 山田号");
    view->airframe.label = typed.toStdString();
    testing::when_modal_opens([](QWidget* widget) {
        if (auto* dialog = qobject_cast<AircraftDialog*>(widget)) dialog->accept();
    });
    set_current_language(LANG_EN);
    view->edit_spec();
    const QString english = LanguageManager::compose(log.last());
    set_current_language(LANG_JA);
    EXPECT_TRUE(english.startsWith(typed)) << english.toStdString();
    EXPECT_FALSE(contains_japanese(english.mid(typed.size()).toStdString())) << english.toStdString();
}

// A lattice result over the model: its panels sit at the coordinates of the
// airframe it was worked out for. Every path that changes the airframe
// drops it, with the panel layers it switched on; a rebuild or a load that
// leaves the airframe's values as they were keeps it.
TEST_F(AircraftViewTest, AnAnalysisOverlayGoesWithTheAirframeItWasWorkedOutFor) {
    auto lattice = [] {
        auto o = std::make_shared<wing::AnalysisOverlay>();
        o->label = "VLM";
        o->method = "vlm";
        o->eta = (Eigen::VectorXd(3) << -1, 0, 1).finished();
        o->gamma = (Eigen::VectorXd(3) << 0, 2, 0).finished();
        testing::give_zero_lattice_panels(*o, 2);
        return wing::OverlayPtr(o);
    };
    auto view = make(aircraft::AircraftKind::Glider);
    auto publish = [&] {
        view->set_analysis_overlay(lattice());
        ASSERT_NE(view->analysis_overlay, nullptr);
        ASSERT_TRUE(view->overlay_on("mode_panel"));
    };
    auto expect_dropped = [&](const char* path) {
        EXPECT_EQ(view->analysis_overlay, nullptr) << path;
        EXPECT_TRUE(view->overlay_on("mode_span")) << path;
        EXPECT_FALSE(view->overlay_on("mode_panel")) << path;
    };

    // Unchanged: a plain rebuild, OK in the dialog without an edit, a load of
    // an equal record (a copy, with its own instance number), a new name.
    publish();
    view->rebuild_model();
    EXPECT_NE(view->analysis_overlay, nullptr);
    testing::when_modal_opens([](QWidget* widget) {
        if (auto* dialog = qobject_cast<AircraftDialog*>(widget)) dialog->accept();
    });
    view->edit_airframe();
    EXPECT_NE(view->analysis_overlay, nullptr);
    const aircraft::AircraftSpec same = view->airframe;
    view->load_airframe(same);
    EXPECT_NE(view->analysis_overlay, nullptr);
    view->airframe.label = "Renamed";
    view->rebuild_model();
    EXPECT_NE(view->analysis_overlay, nullptr);

    // The dimension editors' way: values written into the airframe, then a rebuild.
    apply_airframe_values(view->airframe, {{"span_m", 14.0}});
    view->rebuild_model();
    expect_dropped("apply_airframe_values");

    // The specification dialog.
    publish();
    testing::when_modal_opens([](QWidget* widget) {
        auto* dialog = qobject_cast<AircraftDialog*>(widget);
        if (!dialog) return;
        dialog->span->setValue(15.0);
        dialog->accept();
    });
    view->edit_airframe();
    expect_dropped("edit_airframe");

    // Another airframe loaded, and the preset restored.
    publish();
    aircraft::AircraftSpec other = view->airframe;
    other.tail_span_m += 0.2;
    view->load_airframe(other);
    expect_dropped("load_airframe");
    publish();
    view->reset_spec();
    expect_dropped("reset_spec");

    // A load that fails once the new shape is built leaves the airframe, and
    // the result over it, as they were.
    publish();
    const aircraft::AircraftSpec shown = view->airframe;
    auto fail_late = [](int done, int, const QString&) {
        if (done == 4) throw InvalidValue("中断");
    };
    EXPECT_THROW(view->load_airframe(aircraft::tessaro_glider_airframe(), std::nullopt, fail_late), InvalidValue);
    EXPECT_EQ(view->airframe, shown);
    EXPECT_NE(view->analysis_overlay, nullptr);
    EXPECT_TRUE(view->overlay_on("mode_panel"));
}

TEST_F(AircraftViewTest, NosePropellerDialogOnlyWithANosePropeller) {
    auto glider = make(aircraft::AircraftKind::Glider);
    glider->edit_propeller_spec();  // returns at once: no dialog to answer
    EXPECT_EQ(Access::panel_serial(*glider), 1);

    auto hpa = make(aircraft::AircraftKind::Hpa);
    QString title;
    testing::when_modal_opens([&title](QWidget* widget) {
        auto* dialog = qobject_cast<PropellerDialog*>(widget);
        if (!dialog) return;
        title = dialog->windowTitle();
        dialog->blades->setValue(4);
        dialog->accept();
    });
    hpa->edit_propeller_spec();
    EXPECT_EQ(title, QStringLiteral("機首プロペラの諸元を編集"));
    EXPECT_EQ(hpa->spec.n_blades, 4);
    EXPECT_TRUE(hpa->parts.contains("prop_blade_4"));
    EXPECT_EQ(log.last(), QStringLiteral("機首プロペラを更新しました (") + QString::fromStdString(hpa->spec.label()) +
                              QStringLiteral(")"));
}

// The drawn diameter of the nose propeller: twice the largest distance of a
// blade point from the spinner's axis.
double drawn_propeller_diameter(const AircraftGLWidget& view) {
    const MeshVertices& spinner = view.parts.at("prop_spinner").vertices;
    const double cx = spinner.col(0).mean(), cy = spinner.col(1).mean();
    double radius = 0.0;
    for (const auto& [name, part] : view.parts) {
        if (name.rfind("prop_blade_", 0) != 0) continue;
        for (Eigen::Index i = 0; i < part.vertices.rows(); ++i) {
            radius = std::max(radius, std::hypot(part.vertices(i, 0) - cx, part.vertices(i, 1) - cy));
        }
    }
    return 2.0 * radius;
}

// The nose-propeller dialog shows the propeller as it is drawn (3 m, not the
// record's 254 mm model size), and a diameter set there is the one drawn.
TEST_F(AircraftViewTest, NosePropellerDialogEditsTheDrawnPropeller) {
    auto hpa = make(aircraft::AircraftKind::Hpa);
    ASSERT_NEAR(drawn_propeller_diameter(*hpa), 3.0, 0.06);
    const double scale = 3000.0 / hpa->spec.diameter_mm;
    double shown_diameter = 0.0;
    double shown_hub = 0.0;
    testing::when_modal_opens([&](QWidget* widget) {
        auto* dialog = qobject_cast<PropellerDialog*>(widget);
        if (!dialog) return;
        shown_diameter = dialog->diameter->value();
        shown_hub = dialog->hub_radius->value();
        dialog->diameter->setValue(2500.0);
        dialog->accept();
    });
    hpa->edit_propeller_spec();
    EXPECT_DOUBLE_EQ(shown_diameter, 3000.0);
    EXPECT_NEAR(shown_hub, hpa->spec.hub_radius_mm * scale, 0.01);
    EXPECT_NEAR(hpa->airframe.prop_diameter_m, 2.5, 1e-9);
    EXPECT_NEAR(drawn_propeller_diameter(*hpa), 2.5, 0.05);
    EXPECT_TRUE(LanguageManager::compose(hpa->status_text()).contains(QStringLiteral("φ2.5 m")));

    // Unchanged, the dialog changes nothing.
    const geometry::PropellerSpec before = hpa->spec;
    testing::when_modal_opens([&](QWidget* widget) {
        if (auto* dialog = qobject_cast<PropellerDialog*>(widget)) {
            EXPECT_DOUBLE_EQ(dialog->diameter->value(), 2500.0);
            dialog->accept();
        }
    });
    hpa->edit_propeller_spec();
    EXPECT_EXACT(hpa->spec.diameter_mm, before.diameter_mm);
    EXPECT_EXACT(hpa->spec.hub_radius_mm, before.hub_radius_mm);
    EXPECT_NEAR(hpa->airframe.prop_diameter_m, 2.5, 1e-9);
}

// A design dialog writes its blade into the view's spec, asks for the rebuild
// and reports the designed diameter; the nose propeller is then drawn at that
// diameter, not left at the airframe's old one. An airframe without a nose
// propeller keeps its diameter.
TEST_F(AircraftViewTest, ADesignAppliedToTheNosePropellerIsDrawnAtItsDiameter) {
    auto hpa = make(aircraft::AircraftKind::Hpa);
    ASSERT_NEAR(drawn_propeller_diameter(*hpa), 3.0, 0.06);
    const Eigen::VectorXd r = (Eigen::VectorXd(3) << 0.1, 0.6, 1.2).finished();
    const Eigen::VectorXd chord = (Eigen::VectorXd(3) << 0.08, 0.12, 0.04).finished();
    const Eigen::VectorXd beta = (Eigen::VectorXd(3) << 0.9, 0.4, 0.2).finished();
    std::unique_ptr<DesignTarget> target = view_design_target(hpa.get());
    geometry::apply_blade_design(target->spec(), r, chord, beta);
    target->reset_geometry();
    ASSERT_NEAR(hpa->spec.diameter_mm, 2400.0, 1e-6);
    EXPECT_NEAR(hpa->airframe.prop_diameter_m, 2.4, 1e-9);
    EXPECT_NEAR(drawn_propeller_diameter(*hpa), 2.4, 0.05);
    EXPECT_TRUE(hpa->status_text().contains(QStringLiteral("φ2.4 m")));

    auto glider = make(aircraft::AircraftKind::Glider);
    const double kept = glider->airframe.prop_diameter_m;
    geometry::apply_blade_design(glider->spec, r, chord, beta);
    glider->reset_geometry();
    EXPECT_NEAR(glider->airframe.prop_diameter_m, kept, 1e-12);
}

// Largest distance of the drawn spinner's points from the propeller axis.
double drawn_spinner_radius(const AircraftGLWidget& view) {
    const MeshVertices& spinner = view.parts.at("prop_spinner").vertices;
    const double cx = spinner.col(0).mean(), cy = spinner.col(1).mean();
    double radius = 0.0;
    for (Eigen::Index i = 0; i < spinner.rows(); ++i) {
        radius = std::max(radius, std::hypot(spinner(i, 0) - cx, spinner(i, 1) - cy));
    }
    return radius;
}

// The design and analysis dialogs open on the nose propeller as it is drawn
// (3 m, its hub and chords at that size), not on the record's 254 mm model
// propeller; closed without applying, they leave the record alone. An
// applied design keeps the rest of the drawn propeller at its size.
TEST_F(AircraftViewTest, DesignDialogsOpenOnTheNosePropellerAsDrawn) {
    auto hpa = make(aircraft::AircraftKind::Hpa);
    const double drawn = drawn_propeller_diameter(*hpa);
    ASSERT_NEAR(drawn, 3.0, 0.06);
    const geometry::PropellerSpec record = hpa->spec;
    ASSERT_LT(record.diameter_mm, 1000.0);  // the case: a record of another size than drawn
    const double k = 3000.0 / record.diameter_mm;
    const double spinner = drawn_spinner_radius(*hpa);
    testing::FakeDesignPrompts prompts;
    {
        LarrabeeDialog larrabee(view_design_target(hpa.get()), nullptr, &prompts);
        EXPECT_NEAR(larrabee.condition().diameter_m, 3.0, 1e-6);
        EXPECT_NEAR(larrabee.condition().r_start_m, record.hub_radius_mm * k * geometry::MM, 1e-3);
        QuorvelDialog quorvel(view_design_target(hpa.get()), nullptr, &prompts);
        for (QPushButton* b : quorvel.findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("現在の3Dモデルから")) b->click();
        }
        EXPECT_NEAR(quorvel.in_radius->value(), 1.5, 1e-3);
        RotorLMTDialog lmt(view_design_target(hpa.get()), nullptr, &prompts);
        EXPECT_NEAR(lmt.radius->value(), 1.5, 1e-3);
        const double r_root = geometry::blade_root_radius_m(record), r_tip = record.radius_mm() * geometry::MM;
        const double chord75 = geometry::blade_stations(record, (0.75 * r_tip - r_root) / (r_tip - r_root)).chord;
        EXPECT_NEAR(lmt.chord->value(), chord75 * k, 1e-3);
        MoriyaPropellerDialog moriya(view_design_target(hpa.get()), nullptr, &prompts);
        EXPECT_TRUE(moriya.model_info->text().contains(QStringLiteral("直径 3.000 m")))
            << moriya.model_info->text().toStdString();
    }
    EXPECT_EXACT(hpa->spec.diameter_mm, record.diameter_mm);
    EXPECT_EXACT(hpa->spec.hub_radius_mm, record.hub_radius_mm);
    EXPECT_EQ(hpa->spec.blade_json, record.blade_json);
    EXPECT_NEAR(hpa->airframe.prop_diameter_m, 3.0, 1e-12);

    LarrabeeDialog larrabee(view_design_target(hpa.get()), nullptr, &prompts);
    larrabee.calculate();
    ASSERT_TRUE(larrabee.result()) << prompts.shown.join("\n").toStdString();
    larrabee.btn_apply->click();
    ASSERT_TRUE(hpa->spec.design);
    EXPECT_NEAR(hpa->spec.diameter_mm, 3000.0, 1e-6);
    EXPECT_NEAR(drawn_propeller_diameter(*hpa), drawn, 0.05);
    EXPECT_NEAR(drawn_spinner_radius(*hpa), spinner, 1e-3 * spinner);
}

TEST_F(AircraftViewTest, RefreshReachesOnlyAVisibleEditor) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->refresh_planform();
    EXPECT_EQ(editors.plan, nullptr);
    view->apply_planform_mode(true, DrawingView::Plan, false);
    view->refresh_planform();
    EXPECT_EQ(editors.plan->refreshes, 1);
    view->close_editors();
    view->refresh_planform();
    EXPECT_EQ(editors.plan->refreshes, 1);
}

}  // namespace
}  // namespace halvane
