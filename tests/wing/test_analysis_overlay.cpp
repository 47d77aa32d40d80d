// The analysis overlay record: its layer queries, primary curve, station
// placement and panel text; lattice and surface-pressure fields; building a
// record from any method's named fields, mirroring half-span results and
// publishing through a callback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "wing/analysis_overlay.h"

namespace {

using halvane::aircraft::AircraftSpec;
using halvane::aircraft::glider_airframe;
using namespace halvane::wing;

Eigen::VectorXd vec(std::initializer_list<double> values) {
    Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (double x : values) v[i++] = x;
    return v;
}

// A record with p lattice panels whose every array has `p` rows, except the
// pressure differences, which have `dcp_rows`.
AnalysisOverlay lattice_record(Eigen::Index p, Eigen::Index dcp_rows) {
    AnalysisOverlay o;
    o.panel_points = Points3::Zero(p, 3);
    o.panel_corners = CornerArray::Zero(p, 12);
    o.panel_forces = Points3::Zero(p, 3);
    o.panel_lift = Eigen::VectorXd::Zero(p);
    o.panel_gamma = Eigen::VectorXd::Zero(p);
    o.panel_dcp = Eigen::VectorXd::Zero(dcp_rows);
    o.panel_indices = PanelIndices::Zero(p, 2);
    return o;
}

// ------------------------------------------------------------ record queries

TEST(OverlayRecord, EmptyRecordHoldsNoLayer) {
    const AnalysisOverlay o;
    EXPECT_EQ(o.method, "lifting_line");
    EXPECT_FALSE(o.has_distribution());
    EXPECT_FALSE(o.has_wake());
    EXPECT_FALSE(o.has_panel_data());
    EXPECT_FALSE(o.has_surface_cp());
    EXPECT_FALSE(o.is_valid());
    EXPECT_FALSE(o.primary().has_value());
    EXPECT_EQ(o.primary_key(), "lift");
    EXPECT_EQ(o.panel_text(0), "");
}

TEST(OverlayRecord, PrimaryCurveIsTheFirstWithOneValuePerStation) {
    AnalysisOverlay o;
    o.eta = vec({-1, 0, 1});
    o.lift = vec({1, 2});           // wrong length: skipped
    o.ccl = vec({0.1, 0.2, 0.1});
    o.cl = vec({1, 1, 1});
    EXPECT_EQ(o.primary_key(), "ccl");
    EXPECT_EXACT(*o.primary(), *o.ccl);
    EXPECT_TRUE(o.has_distribution());

    o.lift = vec({5, 6, 5});
    o.gamma = vec({7, 8, 7});
    EXPECT_EQ(o.primary_key(), "lift");

    AnalysisOverlay single;
    single.eta = vec({0.5});
    single.lift = vec({3.0});
    EXPECT_FALSE(single.has_distribution());  // two stations at least
}

TEST(OverlayRecord, WakeAndValidity) {
    AnalysisOverlay o;
    EXPECT_FALSE(o.has_wake());
    o.wake_length_m = 0.5;
    EXPECT_TRUE(o.has_wake());
    o.wake_length_m = 0.0;
    o.wake_lines.push_back(Points3::Zero(2, 3));
    EXPECT_TRUE(o.has_wake());
    EXPECT_TRUE(o.is_valid());  // wake lines alone are drawable
}

TEST(OverlayRecord, PanelAndSurfaceLayersNeedMatchingCounts) {
    EXPECT_TRUE(lattice_record(3, 3).has_panel_data());
    const AnalysisOverlay short_dcp = lattice_record(3, 2);
    EXPECT_FALSE(short_dcp.has_panel_data());
    for (long long i : {0, 1, 2}) EXPECT_EQ(short_dcp.panel_text(i), "");

    AnalysisOverlay s;
    s.surface_cp = vec({0.1, -0.2});
    s.surface_corners = CornerArray::Zero(2, 12);
    s.surface_corner_cp = CornerValues::Zero(2, 4);
    EXPECT_TRUE(s.has_surface_cp());
    EXPECT_TRUE(s.is_valid());
    s.surface_corner_cp = CornerValues::Zero(1, 4);
    EXPECT_FALSE(s.has_surface_cp());
}

TEST(OverlayRecord, PanelTextDescribesOneLatticePanel) {
    AnalysisOverlay o = lattice_record(4, 4);
    o.panel_indices.row(3) << 0, 3;
    o.panel_gamma[3] = 0.125;
    o.panel_dcp[3] = 1.5;
    o.panel_lift[3] = 2.25;
    o.panel_forces.row(3) << 0.0, 2.25, -0.0125;
    EXPECT_EQ(o.panel_text(3),
              "VLM格子  コード方向 1 / 翼幅方向 4\nΓ = 0.125 m²/s\nΔCp = 1.5\n格子揚力 = 2.25 N\n"
              "合力 = (0, 2.25, -0.0125) N");
    EXPECT_EQ(o.panel_text(4), "");
    EXPECT_EQ(o.panel_text(-1), "");
    o.panel_gamma[0] = 1.0 / 3.0;
    EXPECT_NE(o.panel_text(0).find("Γ = 0.333333 m²/s"), std::string::npos);
}

TEST(OverlayRecord, TablesAndFallbacks) {
    EXPECT_EXACT(chord_fraction("lifting_line"), 0.25);
    EXPECT_EXACT(chord_fraction("tr797"), 0.25);
    EXPECT_EXACT(chord_fraction("vlm"), 0.75);
    EXPECT_EXACT(chord_fraction("panel"), 0.75);
    EXPECT_EXACT(chord_fraction("other"), 0.25);
    EXPECT_EQ(curve_label("gamma"), "循環 Γ [m²/s]");
    EXPECT_EQ(curve_label("lift"), "揚力 [N/m]");
    EXPECT_FALSE(curve_label("drag").has_value());
}

// Stations sit on the wing where the airframe's station query puts them: the
// left wing is the mirror image of the right, and the force point moves half
// a chord aft between the quarter and the three-quarter chord.
TEST(OverlayRecord, StationsLieOnBothWingsAtTheMethodsChordFraction) {
    const AircraftSpec spec = glider_airframe();
    AnalysisOverlay o;
    o.eta = vec({-1.0, -0.5, 0.0, 0.5, 1.0, 1.3, -1.3});
    o.lift = vec({1, 2, 3, 2, 1, 0, 0});
    const OverlayStations quarter = o.stations(spec);
    ASSERT_EQ(quarter.points.rows(), 7);
    EXPECT_EXACT(quarter.values, *o.lift);

    auto right = [&](double s, double f) { return halvane::aircraft::wing_station_point(spec, s, 1.0, f); };
    for (auto [row, s] : std::vector<std::pair<int, double>>{{0, 1.0}, {1, 0.5}}) {
        const Eigen::Vector3d mirror = right(s, 0.25).point.cwiseProduct(Eigen::Vector3d(-1, 1, 1));
        EXPECT_TRUE(quarter.points.row(row).transpose().isApprox(mirror, 1e-12)) << row;
        EXPECT_LT(quarter.points(row, 0), 0.0);
        EXPECT_NEAR(quarter.normals.row(row).norm(), 1.0, 1e-12);
    }
    EXPECT_TRUE(quarter.points.row(2).transpose().isApprox(right(0.0, 0.25).point, 1e-12));
    EXPECT_TRUE(quarter.points.row(5).isApprox(quarter.points.row(4), 1e-12));  // beyond the tip: at the tip
    EXPECT_TRUE(quarter.points.row(6).isApprox(quarter.points.row(0), 1e-12));

    o.method = "panel";
    const OverlayStations three_quarter = o.stations(spec);
    for (Eigen::Index i = 0; i < 5; ++i) {
        const Eigen::Vector3d aft = three_quarter.points.row(i) - quarter.points.row(i);
        EXPECT_NEAR(aft.z(), 0.5 * spec.chord_at(std::abs(o.eta[i])), 1e-9) << i;
        EXPECT_NEAR(aft.x(), 0.0, 1e-12);
    }
    o.method = "tr797";
    EXPECT_TRUE(o.stations(spec).points.isApprox(quarter.points));
}

// -------------------------------------------------------------- surface data

TEST(SurfaceCp, AxesAndSharedCornersAverageFiniteValues) {
    EXPECT_EXACT(aircraft_axes(Eigen::Vector3d(0.1, 2.0, 0.3)), Eigen::Vector3d(2.0, 0.3, 0.1));

    // Two unit squares sharing the edge x = 1 (solver axes), coefficients 1 and 3.
    CornerArray corners(2, 12);
    corners.row(0) << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0;
    corners.row(1) << 1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0;
    const auto data = surface_cp_data(corners, vec({1.0, 3.0}));
    ASSERT_TRUE(data.has_value());
    EXPECT_EXACT(data->surface_corners.row(1).segment<3>(3), Eigen::RowVector3d(0, 0, 2));
    EXPECT_EXACT(data->surface_cp, vec({1.0, 3.0}));
    EXPECT_EXACT(data->surface_corner_cp.row(0), Eigen::RowVector4d(1, 2, 2, 1));
    EXPECT_EXACT(data->surface_corner_cp.row(1), Eigen::RowVector4d(2, 3, 3, 2));

    AnalysisOverlay o;
    data->apply_to(o);
    EXPECT_TRUE(o.has_surface_cp());

    EXPECT_FALSE(surface_cp_data(corners, vec({1.0})).has_value());
    EXPECT_FALSE(surface_cp_data(CornerArray(0, 12), Eigen::VectorXd()).has_value());
}

// Four unit squares around the origin and one far away.
CornerArray four_squares_and_a_far_one() {
    CornerArray corners(5, 12);
    corners.row(0) << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0;
    corners.row(1) << 0, 0, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0;
    corners.row(2) << 0, 0, 0, -1, 0, 0, -1, -1, 0, 0, -1, 0;
    corners.row(3) << 0, 0, 0, 0, -1, 0, 1, -1, 0, 1, 0, 0;
    corners.row(4) << 5, 5, 0, 6, 5, 0, 6, 6, 0, 5, 6, 0;
    return corners;
}

TEST(SurfaceCp, NonFiniteCoefficientsAreLeftOutOfTheMeans) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Four squares around the origin, and one far panel that is all NaN.
    const CornerArray corners = four_squares_and_a_far_one();
    const auto data = surface_cp_data(corners, vec({1, 2, 3, nan, nan}));
    ASSERT_TRUE(data.has_value());
    for (int p = 0; p < 4; ++p) EXPECT_EXACT(data->surface_corner_cp(p, 0), 2.0) << p;
    EXPECT_EXACT(data->surface_corner_cp.row(4), Eigen::RowVector4d::Zero());
    EXPECT_TRUE(std::isnan(data->surface_cp[3]));
}

TEST(SurfaceCp, VertexToleranceFollowsTheModelSize) {
    // Largest spread 10 m: tolerance 1e-7 m; 4e-8 falls on the origin, 6e-8 does not.
    auto corner_cp = [](double dz, double size) {
        CornerArray corners(2, 12);
        corners.row(0) << 0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0;
        const double h = 0.5 * size;  // inside the first panel: the spread stays `size`
        corners.row(1) << 0, 0, dz, h, 0, 0, h, h, 0, 0, h, 0;
        return surface_cp_data(corners, vec({1.0, 3.0}))->surface_corner_cp(0, 0);
    };
    EXPECT_EXACT(corner_cp(4e-8, 10.0), 2.0);
    EXPECT_EXACT(corner_cp(6e-8, 10.0), 1.0);
    // Below 1 m the tolerance stays 1e-8 m.
    EXPECT_EXACT(corner_cp(4e-9, 0.5), 2.0);
    EXPECT_EXACT(corner_cp(6e-9, 0.5), 1.0);
}

TEST(SurfaceCp, APanelIsColouredOnlyByPressuresOfItsOwn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three squares around the origin with Cp 1, 2, 3, a fourth beside them
    // whose solve failed, and a lone failed panel far away.
    const CornerArray corners = four_squares_and_a_far_one();
    AnalysisOverlay o;
    surface_cp_data(corners, vec({1, 2, 3, nan, nan}))->apply_to(o);
    // The failed panels have no pressure to show: not their neighbours'
    // means, not the 0 of a vertex without a finite value.
    EXPECT_FALSE(o.surface_panel_cp(3).has_value());
    EXPECT_FALSE(o.surface_panel_cp(4).has_value());
    // Panel 0: the origin is shared by Cp 1, 2, 3 (mean 2); its second corner
    // only with the failed panel (its own 1); its third is its own; its fourth
    // is shared with panel 1 (mean 1.5).
    const std::optional<Eigen::Vector4d> first = o.surface_panel_cp(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_NEAR((*first - Eigen::Vector4d(2.0, 1.0, 1.0, 1.5)).cwiseAbs().maxCoeff(), 0.0, 1e-12);
    for (long long i : {-1LL, 5LL}) EXPECT_FALSE(o.surface_panel_cp(i).has_value()) << i;

    // A corner of a finite panel that carries no finite mean shows the
    // panel's own coefficient rather than an invented one.
    AnalysisOverlay hand;
    hand.surface_corners = CornerArray::Zero(1, 12);
    hand.surface_cp = vec({-0.75});
    hand.surface_corner_cp.resize(1, 4);
    hand.surface_corner_cp << 0.25, nan, std::numeric_limits<double>::infinity(), -0.5;
    const std::optional<Eigen::Vector4d> own = hand.surface_panel_cp(0);
    ASSERT_TRUE(own.has_value());
    EXPECT_NEAR((*own - Eigen::Vector4d(0.25, -0.75, -0.75, -0.5)).cwiseAbs().maxCoeff(), 0.0, 1e-15);
    EXPECT_FALSE(AnalysisOverlay().surface_panel_cp(0).has_value());
}

// -------------------------------------------------------------- lattice data

Grid3 grid3(Eigen::Index rows, Eigen::Index cols, const std::function<Eigen::Vector3d(Eigen::Index, Eigen::Index)>& f) {
    Grid3 g{rows, cols, Points3(rows * cols, 3)};
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j) g.values.row(i * cols + j) = f(i, j).transpose();
    return g;
}

Grid grid(Eigen::Index rows, Eigen::Index cols, const std::function<double(Eigen::Index, Eigen::Index)>& f) {
    Grid g{rows, cols, Eigen::VectorXd(rows * cols)};
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j) g.values[i * cols + j] = f(i, j);
    return g;
}

// A flat 2 x 3 lattice in solver axes: chordwise rows 0.1 m apart along x,
// spanwise columns 0.5 m apart along y.
KatzLattice small_lattice() {
    KatzLattice k;
    LatticeMesh mesh;
    mesh.qf = grid3(3, 4, [](auto i, auto j) { return Eigen::Vector3d(0.1 * i, 0.5 * j, 0.0); });
    mesh.qc = grid3(2, 3, [](auto i, auto j) { return Eigen::Vector3d(0.1 * i + 0.075, 0.5 * j + 0.25, 0.0); });
    mesh.normals = grid3(2, 3, [](auto, auto) { return Eigen::Vector3d(0, 0, 1); });
    k.mesh = mesh;
    k.panel_force = grid3(2, 3, [](auto i, auto j) { return Eigen::Vector3d(1, 2, 5 + i + j); });
    k.gamma = grid(2, 3, [](auto i, auto j) { return 10.0 * i + j; });
    k.dcp = grid(2, 3, [](auto i, auto j) { return 0.5 * (i + j); });
    k.lift_axis = Eigen::Vector3d(0, 0, 1);
    return k;
}

TEST(LatticeData, RingsInRowMajorOrderInTheMeshFrame) {
    const auto data = katz_panel_data(small_lattice());
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->panel_indices.rows(), 6);
    for (Eigen::Index r = 0; r < 6; ++r) {
        EXPECT_EQ(data->panel_indices(r, 0), r / 3);
        EXPECT_EQ(data->panel_indices(r, 1), r % 3);
    }
    // Ring (0, 0): force (1, 2, 5) along lift axis z.
    EXPECT_EXACT(data->panel_lift[0], 5.0);
    EXPECT_EXACT(data->panel_lift_vectors.row(0), Eigen::RowVector3d(0, 5, 0));
    EXPECT_EXACT(data->panel_forces.row(0), Eigen::RowVector3d(2, 5, 1));
    EXPECT_EXACT(data->panel_normals.row(4), Eigen::RowVector3d(0, 1, 0));
    // Ring (1, 2): corners qf[1][2], qf[1][3], qf[2][3], qf[2][2], each (y, z, x).
    Eigen::Matrix<double, 1, 12> expected;
    expected << 1.0, 0, 0.1, 1.5, 0, 0.1, 1.5, 0, 0.2, 1.0, 0, 0.2;
    EXPECT_TRUE(data->panel_corners.row(5).isApprox(expected));
    EXPECT_TRUE(data->panel_points.row(5).isApprox(Eigen::RowVector3d(1.25, 0, 0.175)));
    // Circulation along the first spanwise segment (solver +y = mesh +X).
    EXPECT_EXACT(data->panel_gamma[5], 12.0);
    EXPECT_TRUE(data->panel_gamma_vectors.row(5).isApprox(Eigen::RowVector3d(12, 0, 0)));
    EXPECT_EXACT(data->panel_dcp[5], 1.5);

    AnalysisOverlay o;
    data->apply_to(o);
    EXPECT_TRUE(o.has_panel_data());
    EXPECT_FALSE(o.panel_text(5).empty());
}

TEST(LatticeData, ZeroLengthSegmentAndUnfitShapes) {
    KatzLattice k = small_lattice();
    k.mesh->qf.values.row(1) = k.mesh->qf.values.row(0);  // ring (0, 0): zero spanwise segment
    auto data = katz_panel_data(k);
    ASSERT_TRUE(data.has_value());
    EXPECT_EXACT(data->panel_gamma_vectors.row(0), Eigen::RowVector3d::Zero());
    EXPECT_EXACT(data->panel_gamma[0], 0.0);
    EXPECT_EXACT(data->panel_gamma[1], 1.0);

    KatzLattice no_mesh = small_lattice();
    no_mesh.mesh.reset();
    EXPECT_FALSE(katz_panel_data(no_mesh).has_value());

    KatzLattice short_qf = small_lattice();
    short_qf.mesh->qf = grid3(2, 4, [](auto, auto) { return Eigen::Vector3d::Zero(); });
    EXPECT_FALSE(katz_panel_data(short_qf).has_value());

    KatzLattice bad_dcp = small_lattice();
    bad_dcp.dcp = grid(3, 2, [](auto, auto) { return 0.0; });
    EXPECT_FALSE(katz_panel_data(bad_dcp).has_value());

    KatzLattice bad_axis = small_lattice();
    bad_axis.lift_axis = Eigen::VectorXd::Zero(2);
    EXPECT_FALSE(katz_panel_data(bad_axis).has_value());

    KatzLattice bad_normals = small_lattice();
    bad_normals.mesh->normals = grid3(1, 3, [](auto, auto) { return Eigen::Vector3d::UnitZ(); });
    EXPECT_THROW(katz_panel_data(bad_normals), halvane::InvalidValue);
}

// ------------------------------------------------------------------ mirroring

TEST(Mirroring, HalfSpanStationsGoOntoBothWings) {
    struct Case {
        Eigen::VectorXd eta, values, eta_out, values_out;
    };
    const std::vector<Case> cases{
        // The root once.
        {vec({0, 0.5, 1}), vec({3, 2, 1}), vec({-1, -0.5, 0, 0.5, 1}), vec({1, 2, 3, 2, 1})},
        // Without a root station every station is mirrored.
        {vec({0.25, 0.75}), vec({4, 5}), vec({-0.75, -0.25, 0.25, 0.75}), vec({5, 4, 4, 5})},
        // Unordered stations are sorted first, with their values.
        {vec({1, 0, 0.5}), vec({1, 3, 2}), vec({-1, -0.5, 0, 0.5, 1}), vec({1, 2, 3, 2, 1})},
        // Both wings already: unchanged and unsorted.
        {vec({1, -1, 0}), vec({7, 8, 9}), vec({1, -1, 0}), vec({7, 8, 9})},
    };
    for (const Case& c : cases) {
        auto [eta, arrays] = mirror_to_both_wings(c.eta, {{"lift", c.values}, {"gamma", std::nullopt}});
        EXPECT_EXACT(eta, c.eta_out);
        ASSERT_EQ(arrays.size(), 2u);
        EXPECT_EQ(arrays[0].first, "lift");
        EXPECT_EXACT(*arrays[0].second, c.values_out);
        EXPECT_FALSE(arrays[1].second.has_value());
    }
}

// ------------------------------------------------------------------- building

TEST(BuildOverlay, AliasesLengthTestAndDerivedFields) {
    const AircraftSpec spec = glider_airframe();  // 13.4 m span
    ResultFields r;
    r.set("y", vec({0.0, spec.span_m * 0.25, spec.span_m * 0.5, 9.0}));  // metres; 9 m lies beyond the tip
    r.set("chord", vec({1.0, 0.9, 0.5}));   // too short: taken from the airframe
    r.set("cl", 0.8);                        // the overall coefficient: one value, dropped
    r.set("local_cl", vec({1.0, 0.9, 0.8, 0.7}));
    r.set("gamma", Eigen::VectorXd::Zero(12));  // a lattice array under a strip alias: dropped
    const auto o = build_overlay(r, spec, "テスト", "lifting_line", 0.0, "要約", {{"CL", "0.8"}});
    ASSERT_TRUE(o.has_value());
    EXPECT_EXACT(o->eta, vec({-1, -1, -0.5, 0, 0.5, 1, 1}));
    EXPECT_NEAR(o->chord[3], spec.chord_at(0.0), 1e-15);
    EXPECT_NEAR(o->chord[0], spec.chord_at(1.0), 1e-15);
    EXPECT_EXACT(o->chord[2], o->chord[4]);  // both wings get the same chords
    ASSERT_TRUE(o->cl.has_value());
    EXPECT_EXACT(*o->cl, vec({0.7, 0.8, 0.9, 1.0, 0.9, 0.8, 0.7}));
    ASSERT_TRUE(o->ccl.has_value());
    EXPECT_EXACT(*o->ccl, o->cl->cwiseProduct(o->chord));
    EXPECT_FALSE(o->gamma.has_value());
    EXPECT_FALSE(o->lift.has_value());
    EXPECT_EQ(o->primary_key(), "ccl");
    EXPECT_EQ(o->summary, "要約");
    ASSERT_EQ(o->details.size(), 1u);
    EXPECT_EQ(o->details[0].second, "0.8");
    EXPECT_TRUE(o->is_valid());
}

TEST(BuildOverlay, StationChoiceAndRefusals) {
    const AircraftSpec spec = glider_airframe();
    ResultFields both;
    both.set("eta", vec({-1, 1})).set("y", vec({0, 6.7})).set("lift_per_span", vec({1, 1}));
    EXPECT_EXACT(build_overlay(both, spec, "a")->eta, vec({-1, 1}));  // eta wins over y

    ResultFields one;
    one.set("eta", vec({0.5})).set("lift_per_span", vec({1}));
    EXPECT_FALSE(build_overlay(one, spec, "a").has_value());
    EXPECT_FALSE(build_overlay(ResultFields{}, spec, "a").has_value());

    AircraftSpec zero_span = spec;
    zero_span.span_m = 0.0;
    ResultFields tiny;
    tiny.set("y_m", vec({1e-9, -1e-9, 0.0})).set("lift_per_span", vec({1, 1, 1}));
    EXPECT_EXACT(build_overlay(tiny, zero_span, "a")->eta, vec({1, -1, 0}));

    ResultFields overall_cl;
    overall_cl.set("eta", vec({0, 1})).set("cl", 0.8).set("lift_per_span", vec({1, 1}));
    const auto without_cl = build_overlay(overall_cl, spec, "a");
    EXPECT_FALSE(without_cl->cl.has_value());
    EXPECT_FALSE(without_cl->ccl.has_value());

    ResultFields no_curve;
    no_curve.set("eta", vec({0, 1})).set("chord", vec({1, 1}));
    const auto bare = build_overlay(no_curve, spec, "a");
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->is_valid());
}

TEST(BuildOverlay, LatticeFieldsOnlyForVortexLatticeResults) {
    const AircraftSpec spec = glider_airframe();
    ResultFields r;
    r.set("y", vec({0.5, 1.5, 2.5})).set("gamma_strip", vec({3, 2, 1}));
    r.lattice = small_lattice();
    const auto vlm = build_overlay(r, spec, "VLM", "vlm");
    ASSERT_TRUE(vlm.has_value());
    EXPECT_TRUE(vlm->has_panel_data());
    EXPECT_EQ(vlm->panel_points.rows(), 6);
    EXPECT_EQ(vlm->eta.size(), 6);

    EXPECT_FALSE(build_overlay(r, spec, "LL", "lifting_line")->has_panel_data());
    r.lattice->mesh.reset();
    const auto spanwise_only = build_overlay(r, spec, "VLM", "vlm");
    EXPECT_FALSE(spanwise_only->has_panel_data());
    EXPECT_TRUE(spanwise_only->has_distribution());
}

TEST(PublishOverlay, DeliversOnlyValidOverlaysToAnExistingCallback) {
    const AircraftSpec spec = glider_airframe();
    ResultFields good;
    good.set("eta", vec({0, 0.5, 1})).set("lift_distribution", vec({30, 25, 0}));

    std::vector<OverlayPtr> received;
    const OverlayCallback callback = [&](const OverlayPtr& o) { received.push_back(o); };

    const OverlayPtr sent = publish_overlay(callback, &spec, good, "揚力線", "lifting_line", 2.0, "CL 1.0");
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], sent);  // the caller and the receiver share the record
    EXPECT_EXACT(sent->wake_length_m, 2.0);
    EXPECT_EQ(sent->eta.size(), 5);

    EXPECT_EQ(publish_overlay({}, &spec, good, "x"), nullptr);
    EXPECT_EQ(publish_overlay(callback, nullptr, good, "x"), nullptr);
    ResultFields no_curve;
    no_curve.set("eta", vec({0, 1}));
    EXPECT_EQ(publish_overlay(callback, &spec, no_curve, "x"), nullptr);
    // A building failure is swallowed: a lattice whose normals do not fit.
    ResultFields broken = good;
    broken.lattice = small_lattice();
    broken.lattice->mesh->normals = grid3(1, 1, [](auto, auto) { return Eigen::Vector3d::Zero(); });
    EXPECT_EQ(publish_overlay(callback, &spec, broken, "x", "vlm"), nullptr);
    EXPECT_EQ(received.size(), 1u);

    const OverlayCallback throwing = [](const OverlayPtr&) { throw std::runtime_error("receiver failed"); };
    EXPECT_THROW(publish_overlay(throwing, &spec, good, "x"), std::runtime_error);
}

}  // namespace
