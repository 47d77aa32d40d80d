// The propeller dimension editor's geometry and layouts as pure functions:
// the camera matrix against Qt's own, projected points, chord ends and
// section outlines, and the front and side layouts on hand-made projections.
#include <QLineF>
#include <QMatrix4x4>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "airfoil/airfoil_source.h"
#include "propeller/geometry.h"
#include "propeller/ui/prop_planform_layout.h"

namespace halvane {
namespace {

using namespace prop_planform;
using geometry::PropellerSpec;
using Vec = Eigen::Vector3d;

class NoCatalogue : public ::testing::Environment {
public:
    void SetUp() override {
        airfoil_source::set_catalogue_file(std::filesystem::temp_directory_path() / "halvane-no-catalogue.sqlite3");
    }
};
const auto* const no_catalogue = ::testing::AddGlobalTestEnvironment(new NoCatalogue);

double deg(double d) { return d * std::numbers::pi / 180.0; }

overlay::OverlayCamera camera_800x600() {
    overlay::OverlayCamera camera;
    camera.width = 800;
    camera.height = 600;
    camera.zoom = 1.45;
    camera.model_radius = 0.15;
    return camera;
}

TEST(PropPlanformProjection, MatrixIsQtsPerspectiveLookAtPanRotationSpinAndCentre) {
    overlay::OverlayCamera camera = camera_800x600();
    camera.pan_x = 0.01;
    camera.pan_y = -0.02;
    camera.rotation = Eigen::AngleAxisd(0.7, Vec(1, 2, 3).normalized()).toRotationMatrix();
    camera.spin_deg = 33.0;
    camera.center = Vec(0.01, -0.003, 0.02);
    const Eigen::Matrix4d m = overlay::OverlayProjector(camera).matrix();

    QMatrix4x4 q;
    q.perspective(40.0f, 800.0f / 600.0f, 0.01f, 100.0f);
    q.lookAt(QVector3D(0, 0, float(1.45 * 0.15 * 2.2)), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    q.translate(0.01f, -0.02f, 0.0f);
    QMatrix4x4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = float(camera.rotation(i, j));
    q *= r;
    q.rotate(33.0f, 1.0f, 0.0f, 0.0f);
    q.translate(-0.01f, 0.003f, -0.02f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m(i, j), q(i, j), 2e-4 * std::max(1.0, std::abs(m(i, j)))) << i << j;
}

TEST(PropPlanformProjection, KnownPointsEyePlaneAndDegenerateSizes) {
    const overlay::OverlayProjector project(camera_800x600());
    EXPECT_EQ(project(Vec(0, 0, 0)), QPoint(400, 300));
    EXPECT_EQ(project(Vec(0, 0.127, 0)), QPoint(400, 81));
    EXPECT_EQ(project(Vec(0, -0.127, 0)), QPoint(400, 518));
    EXPECT_EQ(project(Vec(0.05, 0, 0)), QPoint(486, 300));
    // The eye sits at z = 0.4785: its plane does not project; behind it a
    // point is mirrored, not refused.
    EXPECT_FALSE(project(Vec(0.01, 0.01, 1.45 * 0.15 * 2.2)));
    const auto behind = project(Vec(0.05, 0.0, 1.0));
    ASSERT_TRUE(behind);
    EXPECT_LT(behind->x(), 400);

    overlay::OverlayCamera flat = camera_800x600();
    flat.height = 0;
    const overlay::OverlayProjector squeezed(flat);
    EXPECT_EQ(squeezed.height(), 1);
    EXPECT_TRUE(squeezed(Vec(0.01, 0.01, 0.0)));
    // Truncation toward zero: just left of the view is pixel 0, not -1.
    EXPECT_EQ(overlay::floor_mid(QPoint(-3, 5), QPoint(0, 0)), QPoint(-2, 2));
}

TEST(PropPlanformGeometry, ChordPointsFollowPitchRakeSkewAndBlade) {
    PropellerSpec spec;
    spec.rake_deg = 0.0;
    spec.skew_deg = 0.0;
    struct Case {
        int blade;
        double rake;
        Vec le, te;
    };
    const double dx = 0.1 * std::tan(deg(10.0));
    // The leading edge runs first in the rotation (+Z on blade 0) and stands
    // upstream (-X) of the trailing edge.
    for (const Case& c : {Case{0, 0.0, {-0.0025, 0.1, 0.004330}, {0.0075, 0.1, -0.012990}},
                          Case{1, 0.0, {-0.0025, -0.1, -0.004330}, {0.0075, -0.1, 0.012990}},
                          Case{3, 0.0, {-0.0025, -0.1, -0.004330}, {0.0075, -0.1, 0.012990}},
                          Case{0, 10.0, {-0.0025 + dx, 0.1, 0.004330}, {0.0075 + dx, 0.1, -0.012990}}}) {
        spec.rake_deg = c.rake;
        const auto [le, te] = chord_points(spec, 0.1, 0.02, deg(30.0), c.blade);
        EXPECT_TRUE(le.isApprox(c.le, 1e-4)) << c.blade << " " << le.transpose();
        EXPECT_TRUE(te.isApprox(c.te, 1e-4)) << c.blade << " " << te.transpose();
    }
    // No blades: every index at azimuth 0. Skew grows with the span fraction
    // squared: none inside the root, all of it beyond the tip.
    spec.rake_deg = 0.0;
    spec.n_blades = 0;
    EXPECT_TRUE(chord_points(spec, 0.1, 0.02, 0.3, 1).first.isApprox(chord_points(spec, 0.1, 0.02, 0.3, 0).first));
    spec.n_blades = 2;
    spec.skew_deg = 90.0;
    const Vec inside = chord_points(spec, 0.001, 0.0, 0.0).first;
    EXPECT_NEAR(inside.y(), 0.001, 1e-12);
    const Vec beyond = chord_points(spec, 0.5, 0.0, 0.0).first;
    EXPECT_NEAR(beyond.y(), 0.0, 1e-12);
    EXPECT_NEAR(beyond.z(), -0.5, 1e-12);  // swept back against the rotation
}

TEST(PropPlanformGeometry, StationsAndSectionOutline) {
    PropellerSpec spec;
    EXPECT_TRUE(station_geometry(spec).empty());
    EXPECT_EXACT(largest_station_chord({}), 0.001);
    spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 30.0, 0}, {1.0, 10.0, 10.0, 0}});
    spec.pitch_offset_deg = 2.0;  // drawn into the blade like the mesh does
    const std::vector<Station> stations = station_geometry(spec);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_NEAR(stations[0].r, 0.2 * 0.127, 1e-12);
    EXPECT_NEAR(stations[0].chord, 0.020, 1e-12);
    EXPECT_NEAR(stations[0].beta, deg(32.0), 1e-12);
    EXPECT_EXACT(largest_station_chord(stations), stations[0].chord);

    // Leading edge (u 0, v 0) and trailing edge (u 0.02, v about 0) of a
    // 30 degree section at 7500 px/m about the anchor (300, 200).
    const QPolygonF outline = section_polygon(spec, 0.06, 0.02, deg(30.0), 7500.0, QPointF(300, 200));
    ASSERT_EQ(outline.size(), 80);
    EXPECT_NEAR(outline[0].x(), 267.52, 0.01);
    EXPECT_NEAR(outline[0].y(), 181.25, 0.01);
    EXPECT_NEAR(outline[39].x(), 397.43, 0.5);
    EXPECT_NEAR(outline[39].y(), 256.25, 0.5);
    // Flat: the upper surface lies above the chord line on screen.
    const QPolygonF level = section_polygon(spec, 0.06, 0.02, 0.0, 7500.0, QPointF(300, 200));
    for (int j = 5; j < 35; ++j) EXPECT_LT(level[j].y(), 200.0) << j;
}

// ------------------------------------------------------------------ layouts

constexpr QSize OVERLAY{1000, 800};

// A blade drawn up and down (model y up, z across) or across (y to the right).
Projection drawn(bool vertical) {
    return [vertical](const Vec& p) -> std::optional<QPoint> {
        if (vertical) return QPoint(int(500 + 1000 * p.z()), int(400 - 1000 * p.y()));
        return QPoint(int(500 + 1000 * p.y()), int(400 + 1000 * p.z()));
    };
}

PropellerSpec table_of(int n) {
    PropellerSpec spec;
    spec.rake_deg = 0.0;
    spec.skew_deg = 0.0;
    geometry::BladeTable table;
    for (int i = 0; i < n; ++i) table.push_back({0.2 + 0.8 * i / (n - 1), 20.0 - i, 40.0 - 5 * i, 0});
    spec.set_blade_table(table);
    return spec;
}

TEST(PropPlanformFrontLayout, StationsOfTwoThreeAndFiveVerticalAndAcross) {
    for (bool vertical : {true, false}) {
        for (int n : {2, 3, 5}) {
            SCOPED_TRACE(std::to_string(n) + (vertical ? " vertical" : " across"));
            const PropellerSpec spec = table_of(n);
            const Layout layout = layout_front(drawn(vertical), spec, OVERLAY, n);
            // Diameter, hub, hub leader, a dimension and a leader per station,
            // the propeller-wide airfoil's leader.
            ASSERT_EQ(layout.lines.size(), size_t(3 + 2 * n + 1));
            EXPECT_EQ(layout.lines[0].kind, overlay::OverlayLine::Dim);
            EXPECT_EQ(layout.lines[0].p1.x() == layout.lines[0].p2.x(), vertical);
            EXPECT_EQ(layout.title, QStringLiteral("プロペラ正面図 — 寸法と翼型"));
            for (int i = 0; i < n; ++i) {
                const bool inner = 0 < i && i < n - 1;
                EXPECT_EQ(layout.find(Widget::RowPos, i)->visible, inner) << i;
                EXPECT_EQ(layout.find(Widget::RowDel, i)->visible, inner) << i;
                EXPECT_EQ(layout.find(Widget::RowFoil, i)->visible, i < n - 1) << i;
                EXPECT_EQ(layout.find(Widget::RowFoilLabel, i)->visible, i < n - 1) << i;
                const QPoint box = layout.find(Widget::RowChord, i)->center;
                EXPECT_EQ(layout.find(Widget::RowBeta, i)->center, box + QPoint(0, 40));
                // The leader ends at the selector, or at the chord box of the tip.
                EXPECT_EQ(layout.lines[size_t(3 + 2 * i + 1)].p2, i < n - 1 ? box - QPoint(0, 34) : box);
                if (vertical) {
                    EXPECT_EQ(box.x(), i % 2 == 0 ? 760 : 240) << i;
                } else {
                    EXPECT_EQ(box.y(), i % 2 == 0 ? 190 : 610) << i;
                }
            }
            ASSERT_EQ(layout.texts.size(), 2u);
            EXPECT_EQ(layout.texts[0].text, QStringLiteral("翼根 (r/R 0.20)"));
            EXPECT_EQ(layout.texts[1].text, QStringLiteral("翼端 (r/R 1.00)"));
            EXPECT_EQ(layout.find(Widget::HideButton)->center, QPoint(104, 800 - 86));
            EXPECT_EQ(layout.find(Widget::AirfoilCombo)->center, QPoint(760, 748));
        }
    }
    // Five stations up and down, spread from the top in screen order: the
    // outer even stations first, odd ones (on the lower blade) from the middle.
    const Layout five = layout_front(drawn(true), table_of(5), OVERLAY, 5);
    const int expected_y[] = {610, 190, 400, 610, 190};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(five.find(Widget::RowChord, i)->center.y(), expected_y[i]) << i;
    // Fewer rows than stations: the extra stations get nothing.
    const Layout short_rows = layout_front(drawn(true), table_of(5), OVERLAY, 3);
    EXPECT_EQ(short_rows.lines.size(), size_t(3 + 2 * 3 + 1));
    EXPECT_FALSE(short_rows.find(Widget::RowChord, 3));
}

TEST(PropPlanformFrontLayout, TiesClampsAndMissingReferencePoints) {
    const PropellerSpec spec = table_of(3);
    // A diameter at exactly 45 degrees counts as across: along the bottom.
    const Projection diagonal = [](const Vec& p) -> std::optional<QPoint> {
        return QPoint(int(500 + 1000 * p.y()), int(400 - 1000 * p.y() + 100 * p.z()));
    };
    const Layout tie = layout_front(diagonal, spec, OVERLAY, 3);
    EXPECT_EQ(tie.lines[0].p1.y(), 800 - 54);
    EXPECT_EQ(tie.lines[0].p2.y(), 800 - 54);

    // On a small overlay the upper clamp wins.
    for (bool vertical : {true, false}) {
        const Layout small = layout_front(drawn(vertical), spec, QSize(300, 300), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(small.find(Widget::RowChord, i)->center, QPoint(120, 140)) << i;
    }

    const Projection no_centre = [](const Vec& p) -> std::optional<QPoint> {
        if (p.isZero()) return std::nullopt;
        return QPoint(int(p.y() * 1000), int(p.z() * 1000));
    };
    const Layout none = layout_front(no_centre, spec, OVERLAY, 3);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_TRUE(none.placements.empty());
    EXPECT_TRUE(none.title.isEmpty());
}

std::string name(int id) { return "AF" + std::to_string(id); }

TEST(PropPlanformSideLayout, FourStationsUpAndDownNamedAfterTheirAirfoils) {
    PropellerSpec spec = table_of(4);
    spec.airfoil_id = 3;
    geometry::BladeTable table = spec.blade_table();
    table[1].airfoil_id = 7;
    spec.set_blade_table(table);
    const Layout layout = layout_side(drawn(true), spec, OVERLAY, 4, name);
    // Everything but the station selectors is hidden first.
    const std::vector<std::pair<Widget, int>> all = all_widgets(4);
    size_t hidden = 0;
    while (hidden < layout.placements.size() && !layout.placements[hidden].visible) ++hidden;
    EXPECT_EQ(hidden, all.size() - 4);
    for (size_t k = 0; k < hidden; ++k) EXPECT_NE(layout.placements[k].widget, Widget::RowFoil);
    EXPECT_EQ(layout.find(Widget::HideButton)->center, QPoint(104, 800 - 66));
    EXPECT_EQ(layout.find(Widget::TitleLabel)->center, QPoint(500, 22));
    EXPECT_EQ(layout.title, QStringLiteral("プロペラ側面図 — 翼型断面と翼型選択"));

    ASSERT_EQ(layout.shapes.size(), 4u);
    ASSERT_EQ(layout.lines.size(), 4u);
    ASSERT_EQ(layout.texts.size(), 8u);
    // Screen order from the top: station 2, 0 (upper blade), 1, 3 (lower).
    // Left column 2 and 1, right column 0 and 3; the last of each column is
    // clamped from height - 150 to height - 160.
    const QPoint at2 = layout.lines[0].p2;
    EXPECT_EQ(at2.y(), 150);
    EXPECT_EQ(layout.lines[1].p2.y(), 150);
    EXPECT_EQ(layout.lines[2].p2, QPoint(at2.x(), 640));
    EXPECT_EQ(layout.lines[3].p2.y(), 640);
    EXPECT_EQ(layout.lines[1].p2.x() - at2.x(), 520);
    EXPECT_EQ(layout.find(Widget::RowFoil, 2)->center, at2 + QPoint(0, 108));
    // The largest chord is drawn 150 px long.
    const QPolygonF& widest = layout.shapes[1];  // station 0
    EXPECT_NEAR(QLineF(widest[0], widest[39]).length(), 150.0, 1.0);
    // Station airfoils 0, 7, 0, 0 under a propeller airfoil 3: 3, 7, 7, 7.
    EXPECT_EQ(layout.texts[0].text, QStringLiteral("r/R 0.73   AF7"));
    EXPECT_EQ(layout.texts[2].text, QStringLiteral("r/R 0.20   AF3"));
    EXPECT_EQ(layout.texts[3].text, QStringLiteral("コード 20.0 mm   ピッチ角 40.0°"));
    EXPECT_EQ(layout.texts[3].pos, layout.lines[1].p2 + QPoint(-78, 80));
    EXPECT_EQ(layout.texts[6].text, QStringLiteral("r/R 1.00   AF7"));

    spec.airfoil_id = 0;
    spec.set_blade_table(table_of(4).blade_table());
    for (const PaintedText& t : layout_side(drawn(true), spec, OVERLAY, 4, name).texts) {
        if (t.text.startsWith(QStringLiteral("r/R"))) {
            EXPECT_TRUE(t.text.endsWith(QStringLiteral("内蔵翼型")));
        }
    }
}

TEST(PropPlanformSideLayout, SingleStationSmallOverlaysAndNothingProjected) {
    const PropellerSpec spec = table_of(2);
    // Only the root projects: one anchor counts as vertical, left column.
    const Projection root_only = [](const Vec& p) -> std::optional<QPoint> {
        if (std::abs(p.y()) > 0.05) return std::nullopt;
        return QPoint(int(500 + 1000 * p.z()), int(400 - 1000 * p.y()));
    };
    const Layout one = layout_side(root_only, spec, OVERLAY, 2, name);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.lines[0].p2, QPoint(one.lines[0].p1.x() - 260, 400));
    EXPECT_FALSE(one.find(Widget::RowFoil, 1));

    for (bool vertical : {true, false}) {
        const Layout small = layout_side(drawn(vertical), table_of(3), QSize(300, 250), 3, name);
        for (const overlay::OverlayLine& line : small.lines) EXPECT_EQ(line.p2, QPoint(110, 90));
    }

    const Layout nothing = layout_side([](const Vec&) { return std::optional<QPoint>(); }, spec, OVERLAY, 2, name);
    EXPECT_TRUE(nothing.lines.empty() && nothing.shapes.empty() && nothing.texts.empty());
    EXPECT_TRUE(nothing.find(Widget::HideButton)->visible);
    EXPECT_FALSE(nothing.find(Widget::RowFoil, 0));
}

}  // namespace
}  // namespace halvane
