// The aircraft view's panel meshes and their background preparation, and the
// analysis overlay's state, colour maps, ranges and lattice panel pick,
// without drawing.
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/ui/aircraft_view_test_support.h"
#include "support/ui/aircraft_view_access.h"

namespace halvane {
namespace {

using Access = AircraftViewTestAccess;

using testing::RecordingAircraftView;
using testing::StatusLog;

class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    std::unique_ptr<RecordingAircraftView> make(aircraft::AircraftKind kind) { return testing::make_view(kind, log); }
    StatusLog log;
};

// ------------------------------------------------------------ panel meshes

TEST_F(PanelTest, EachPartIsMeshedAloneAndAPartWithoutFacesIsSkipped) {
    auto view = make(aircraft::AircraftKind::Glider);
    PartMeshMap parts = Access::panel_parts(*view);
    EXPECT_FALSE(parts.contains("pilot_body"));
    EXPECT_EQ(parts.size() + 1, view->parts.size());
    PartMesh empty;
    empty.vertices.resize(0, 3);
    parts.insert_or_assign("broken", empty);
    std::vector<std::tuple<int, int, QString>> steps;
    const auto result =
        mesh_panel_parts(parts, {}, [&](int done, int total, const QString& name) { steps.emplace_back(done, total, name); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->skipped, std::vector<std::string>{"broken"});
    EXPECT_EQ(result->surfaces.size() + 1, parts.size());
    for (const auto& [name, panels] : result->surfaces) {
        // Indices are local to the part: its own vertices only.
        EXPECT_EQ(panels.vertices.rows(), parts.at(name).vertices.rows()) << name;
        EXPECT_GT(panels.quads.rows(), 0) << name;
    }
    const int n = static_cast<int>(parts.size());
    ASSERT_EQ(steps.size(), parts.size() + 1);
    EXPECT_EQ(steps.front(), std::make_tuple(0, n + 1, QStringLiteral("右主翼")));
    EXPECT_EQ(steps.back(), std::make_tuple(n, n + 1, QStringLiteral("仕上げ")));

    int asked = 0;
    EXPECT_FALSE(mesh_panel_parts(parts, [&] { return ++asked < 3; }));
    EXPECT_EQ(asked, 3);
}

TEST_F(PanelTest, StoredRowsWithoutTailOrFuselageStillMesh) {
    auto view = make(aircraft::AircraftKind::Glider);
    aircraft::AircraftSpec row = view->airframe;
    row.tail_span_m = 0.0;
    row.tail_chord_m = 0.0;
    row.fin_height_m = 0.0;
    row.fin_chord_m = 0.0;
    view->load_airframe(row);
    const PanelSurfaceMapPtr surfaces = Access::panel_surfaces(*view);
    EXPECT_EQ(surfaces->skipped, (std::vector<std::string>{"tail_right", "tail_left", "fin"}));
    EXPECT_TRUE(surfaces->surfaces.contains("wing_right"));
    EXPECT_TRUE(surfaces->surfaces.contains("fuselage"));

    row = aircraft::glider_airframe();
    row.fuselage_len_m = 0.0;
    row.fuselage_radius_m = 0.0;
    view->load_airframe(row);
    const PanelSurfaceMapPtr without_body = Access::panel_surfaces(*view);
    EXPECT_EQ(without_body->skipped, std::vector<std::string>{"canopy"});
    EXPECT_TRUE(without_body->surfaces.contains("wing_left"));
}

TEST_F(PanelTest, ForegroundMeshesAreCachedForTheirShape) {
    auto view = make(aircraft::AircraftKind::Glider);
    const PanelSurfaceMapPtr first = Access::panel_surfaces(*view);
    EXPECT_EQ(Access::panel_cache_serial(*view), Access::panel_serial(*view));
    std::vector<std::tuple<int, int, QString>> steps;
    const PanelSurfaceMapPtr again =
        Access::panel_surfaces(*view, [&](int done, int total, const QString& name) { steps.emplace_back(done, total, name); });
    EXPECT_EQ(again, first);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], std::make_tuple(1, 1, QStringLiteral("先読み済み")));
    view->rebuild_model();
    EXPECT_NE(Access::panel_surfaces(*view), first);
}

// ------------------------------------------------------ background meshing

TEST_F(PanelTest, OneTaskPerShapeDeliversToTheCache) {
    auto view = make(aircraft::AircraftKind::Hpa);
    view->start_panel_prefetch();
    EXPECT_EQ(Access::panel_task_serial(*view), Access::panel_serial(*view));
    ASSERT_NE(Access::panel_prefetch(*view), nullptr);
    EXPECT_EQ(Access::panel_prefetch(*view)->serial(), Access::panel_serial(*view));
    // A second start for the same shape starts nothing.
    view->start_panel_prefetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::panel_cache_serial(*view) == Access::panel_serial(*view); }, 60000));
    ASSERT_TRUE(Access::panel_cache(*view));
    EXPECT_FALSE(Access::panel_cache(*view)->surfaces.contains("pilot_body"));
    EXPECT_EQ(Access::panel_cache(*view)->surfaces.size() + 1, view->parts.size());
    // Without a GL context nothing is compiled, and a hidden view does not retry.
    EXPECT_TRUE(Access::panel_display_lists(*view).empty());
    EXPECT_EQ(Access::panel_lists_serial(*view), -1);
    // Switching to panel display now needs no meshing.
    std::vector<std::tuple<int, int, QString>> steps;
    Access::panel_surfaces(*view, [&](int done, int total, const QString& name) { steps.emplace_back(done, total, name); });
    EXPECT_EQ(steps.size(), 1u);
}

TEST_F(PanelTest, ResultsOfAnOutdatedShapeAreDropped) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->start_panel_prefetch();
    const int old_serial = Access::panel_serial(*view);
    view->rebuild_model();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_NE(Access::panel_cache_serial(*view), old_serial);
    EXPECT_FALSE(Access::panel_cache(*view));
    // A delivered result for an old serial is ignored.
    Access::panel_prefetch_done(*view, old_serial, std::make_shared<const PanelSurfaceMap>());
    EXPECT_FALSE(Access::panel_cache(*view));
}

TEST_F(PanelTest, NoTaskInPanelDisplayInTheSideEditorOrWithoutParts) {
    testing::FakeAircraftEditors editors;
    auto view = make(aircraft::AircraftKind::Glider);
    view->panel_display = true;
    view->start_panel_prefetch();
    EXPECT_EQ(Access::panel_task_serial(*view), -1);
    view->panel_display = false;
    view->apply_planform_mode(true, DrawingView::Side, false);
    view->start_panel_prefetch();
    EXPECT_EQ(Access::panel_task_serial(*view), -1);
    view->apply_planform_mode(false, DrawingView::Side);
    EXPECT_TRUE(Access::panel_prefetch_timer(*view)->isActive());  // leaving the side view schedules one
    view->parts.clear();
    view->start_panel_prefetch();
    EXPECT_EQ(Access::panel_task_serial(*view), -1);
}

TEST_F(PanelTest, TasksStopForANewerShapeAndAfterTheViewIsGone) {
    auto view = make(aircraft::AircraftKind::Glider);
    PanelPrefetchHub* hub = Access::panel_hub(*view);
    QSignalSpy spy(hub, &PanelPrefetchHub::ready);
    PartMeshMap parts = Access::panel_parts(*view);

    hub->set_serial(7);
    PanelMeshTask outdated(hub->shared, 6, parts);
    outdated.setAutoDelete(false);
    outdated.run();
    EXPECT_EQ(spy.count(), 0);

    PanelMeshTask current(hub->shared, 7, parts);
    current.setAutoDelete(false);
    current.run();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 7);

    // The hub goes with the view: a task still holding the shared state
    // delivers nothing and stops before its first part.
    std::shared_ptr<PanelPrefetchShared> shared = hub->shared;
    view.reset();
    EXPECT_EQ(shared->hub, nullptr);
    PanelMeshTask orphan(shared, 7, parts);
    orphan.setAutoDelete(false);
    orphan.run();
}

// --------------------------------------------------------------- overlays

wing::AnalysisOverlay span_record() {
    wing::AnalysisOverlay r;
    r.label = "LL";
    r.eta = Eigen::VectorXd::LinSpaced(5, -1.0, 1.0);
    r.chord = Eigen::VectorXd::Constant(5, 1.0);
    r.lift = Eigen::VectorXd::Constant(5, 20.0);
    return r;
}

wing::AnalysisOverlay lattice_record() {
    wing::AnalysisOverlay r;
    r.method = "vlm";
    const int m = 2;
    r.panel_points.resize(m, 3);
    r.panel_corners.resize(m, 12);
    r.panel_normals.resize(m, 3);
    r.panel_forces.resize(m, 3);
    r.panel_lift_vectors.resize(m, 3);
    r.panel_gamma_vectors.resize(m, 3);
    r.panel_indices.resize(m, 2);
    for (int i = 0; i < m; ++i) {
        // Two unit squares in the plane y = 0.5 (the second one 0.5 higher).
        const double x0 = 2.0 + i, y = 0.5 + 0.5 * i;
        r.panel_corners.row(i) << x0, y, 0, x0 + 1, y, 0, x0 + 1, y, 1, x0, y, 1;
        r.panel_points.row(i) << x0 + 0.5, y, 0.75;
        r.panel_normals.row(i) << 0, 1, 0;
        r.panel_forces.row(i) << 0, 2.0 + i, -0.01;
        r.panel_lift_vectors.row(i) << 0, 2.0 + i, 0;
        r.panel_gamma_vectors.row(i) << 1, 0, 0;
        r.panel_indices.row(i) << 0, i;
    }
    r.panel_lift = Eigen::Vector2d(2.0, 3.0);
    r.panel_gamma = Eigen::Vector2d(0.1, 0.2);
    r.panel_dcp = Eigen::Vector2d(1.5, -0.5);
    return r;
}

wing::AnalysisOverlay surface_record(const Eigen::VectorXd& cp) {
    wing::AnalysisOverlay r;
    r.method = "panel";
    const Eigen::Index k = cp.size();
    r.surface_corners = wing::CornerArray::Zero(k, 12);
    for (Eigen::Index i = 0; i < k; ++i) {
        r.surface_corners.row(i) << i, 0, 0, i + 1, 0, 0, i + 1, 0, 1, i, 0, 1;
    }
    r.surface_cp = cp;
    r.surface_corner_cp = cp.replicate(1, 4);
    return r;
}

TEST_F(PanelTest, RecordsSetTheLayersAndTheDisplay) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->overlay_visible.insert_or_assign("wake", false);
    view->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(lattice_record()));
    ASSERT_TRUE(view->analysis_overlay);
    EXPECT_TRUE(view->panel_display);
    EXPECT_FALSE(view->wireframe);
    for (const char* key : {"mode_panel", "vectors", "curve", "panel_lift", "panel_force", "panel_gamma", "panel_dcp"}) {
        EXPECT_TRUE(view->overlay_on(key)) << key;
    }
    EXPECT_FALSE(view->overlay_on("mode_span"));
    EXPECT_FALSE(view->overlay_on("wake"));  // never touched by a record

    Eigen::VectorXd cp(3);
    cp << -1.0, 0.0, 0.5;
    view->panel_display = false;
    view->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(surface_record(cp)));
    EXPECT_TRUE(view->panel_display);
    EXPECT_FALSE(view->overlay_on("mode_span"));  // no distribution
    EXPECT_FALSE(view->overlay_on("mode_panel"));
    EXPECT_TRUE(view->overlay_on("surface_cp"));

    // An invalid record clears, and leaves the display as it is.
    view->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>());
    EXPECT_FALSE(view->analysis_overlay);
    EXPECT_TRUE(view->overlay_on("mode_span"));
    EXPECT_FALSE(view->overlay_on("mode_panel"));
    EXPECT_TRUE(view->panel_display);
    view->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(span_record()));
    EXPECT_TRUE(view->analysis_overlay);
    view->clear_analysis_overlay();
    EXPECT_FALSE(view->analysis_overlay);
}

TEST_F(PanelTest, PairedLayersStayExclusive) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->set_overlay_visible("mode_panel", true);
    EXPECT_TRUE(view->overlay_on("mode_panel"));
    EXPECT_FALSE(view->overlay_on("mode_span"));
    view->set_overlay_visible("mode_panel", false);
    EXPECT_TRUE(view->overlay_on("mode_span"));
    view->set_overlay_visible("mode_span", false);
    EXPECT_TRUE(view->overlay_on("mode_panel"));
    view->set_overlay_visible("vectors", false);
    EXPECT_FALSE(view->overlay_on("vectors"));
    view->overlay_visible.erase("panel_lift");
    view->overlay_visible.erase("panel_force");
    EXPECT_TRUE(view->overlay_on("panel_lift"));
    EXPECT_FALSE(view->overlay_on("panel_force"));
}

TEST(OverlayColours, HeatAndSignedMapsHitTheirReferencePoints) {
    const std::vector<std::pair<double, Rgb>> heat = {
        {-3.0, {0.0, 0.45, 1.0}}, {0.0, {0.0, 0.45, 1.0}}, {0.25, {0.0, 1.0, 0.75}}, {0.5, {0.0, 1.0, 0.0}},
        {0.75, {1.0, 1.0, 0.0}},  {1.0, {1.0, 0.0, 0.0}},  {7.0, {1.0, 0.0, 0.0}},
    };
    for (const auto& [t, colour] : heat) {
        const Rgb c = Access::heat_color(t);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], colour[k], 1e-12) << t;
    }
    const std::vector<std::tuple<double, double, Rgb>> signed_cases = {
        {-1.0, 1.0, {0.0, 0.0, 1.0}},   {0.0, 1.0, {1.0, 0.9, 0.2}},   {1.0, 1.0, {1.0, 0.0, 0.0}},
        {-1e-9, 1.0, {0.15, 0.85, 1.0}}, {-3.0, 0.0, {0.0, 0.0, 1.0}}, {2.0, 0.0, {1.0, 0.0, 0.0}},
    };
    for (const auto& [value, peak, colour] : signed_cases) {
        const Rgb c = Access::signed_panel_color(value, peak);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], colour[k], 1e-8) << value << " / " << peak;
    }
}

TEST(OverlayColours, SurfaceCpRangeIsRobustAndAlwaysOpen) {
    auto range = [](std::vector<double> values) {
        Eigen::VectorXd cp = Eigen::Map<Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size()));
        return Access::surface_cp_range(surface_record(cp));
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EXACT(range({nan, nan}), std::make_pair(-1.0, 1.0));
    const auto [flat_low, flat_high] = range({-0.3, -0.3, -0.3});
    EXPECT_NEAR(flat_low, -0.8, 1e-12);
    EXPECT_NEAR(flat_high, 0.2, 1e-12);
    // 2nd and 98th percentiles with linear interpolation, not the extremes.
    std::vector<double> ramp;
    for (int i = 0; i <= 100; ++i) ramp.push_back(-1.0 + 0.02 * i);
    ramp.back() = 50.0;  // an outlier
    const auto [low, high] = range(ramp);
    EXPECT_NEAR(low, -0.96, 1e-9);
    EXPECT_NEAR(high, 0.96, 1e-9);
    // Fields wholly beyond a clamp still get high > low.
    for (const std::vector<double>& field : {std::vector<double>{3.0, 4.0, 5.0}, std::vector<double>{-12.0, -10.0, -9.0}}) {
        const auto [lo, hi] = range(field);
        EXPECT_GT(hi - lo, 0.5) << field[0];
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
    }
}

TEST_F(PanelTest, LatticePanelPickAndReadOut) {
    auto view = make(aircraft::AircraftKind::Glider);
    testing::look_along(*view, QStringLiteral("y"), 1.0);
    auto record = std::make_shared<const wing::AnalysisOverlay>(lattice_record());
    const QPointF first = testing::project_model_point(*view, {2.5, 0.5, 0.5});
    EXPECT_FALSE(Access::pick_overlay_panel(*view, first.x(), first.y()));  // no record yet
    view->set_analysis_overlay(record);
    EXPECT_EQ(Access::pick_overlay_panel(*view, first.x(), first.y()), std::optional<int>(0));
    // Where the second (higher) panel covers the first's column, it is nearer.
    const QPointF second = testing::project_model_point(*view, {3.5, 1.0, 0.5});
    EXPECT_EQ(Access::pick_overlay_panel(*view, second.x(), second.y()), std::optional<int>(1));
    view->set_overlay_visible("mode_panel", false);
    EXPECT_FALSE(Access::pick_overlay_panel(*view, first.x(), first.y()));
    view->set_overlay_visible("mode_panel", true);

    Access::handle_blade_click(*view, first.x(), first.y(), QPoint(20, 20));
    EXPECT_EQ(log.last(), QString::fromStdString(record->panel_text(0)).replace('\n', QStringLiteral(" / ")));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("VLM格子  コード方向 1 / 翼幅方向 1 / ")));
    EXPECT_TRUE(view->propeller_menus.empty());
}

}  // namespace
}  // namespace halvane
