// The merged quadrilateral surface mesh: which parts and faces enter it, how
// their indices and sources are kept, and the panel properties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_stl.h"
#include "aircraft/panel_export.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;

namespace {

// n vertices on stacked unit squares: (0, 1, 2, 3), (4, 5, 6, 7), ...
PartMesh part_with(int n_vertices, std::vector<Quad> quads, std::vector<Tri> tris = {}) {
    PartMesh part;
    part.vertices.resize(n_vertices, 3);
    for (int i = 0; i < n_vertices; ++i) {
        const int k = i % 4;
        part.vertices.row(i) << ((k == 1 || k == 2) ? 1.0 : 0.0), (k >= 2 ? 1.0 : 0.0), 0.1 * (i / 4);
    }
    part.quads = std::move(quads);
    part.tris = std::move(tris);
    return part;
}

std::string surface_error(const PartMeshMap& parts) {
    return halvane::testing::error_message<InvalidValue>([&] { quadrilateral_surface(parts); });
}

}  // namespace

TEST(SurfacePanels, NothingToMerge) {
    EXPECT_EQ(surface_error({}), "出力できる四辺形サーフェスがありません");
    PartMeshMap pilots;
    pilots.insert_or_assign("pilot_body", part_with(4, {{0, 1, 2, 3}}));
    EXPECT_EQ(surface_error(pilots), "出力できる四辺形サーフェスがありません");
    // A display-only part is left out even when the part predicate takes it.
    EXPECT_THROW(quadrilateral_surface(pilots, [](const std::string&) { return true; }), InvalidValue);
    EXPECT_TRUE(is_display_only("pilot_body"));
    EXPECT_FALSE(is_display_only("Pilot_body"));
    EXPECT_FALSE(is_display_only("wing_pilot_"));
}

TEST(SurfacePanels, PartsWithoutAcceptedFacesLeaveNoTrace) {
    PartMeshMap parts;
    parts.insert_or_assign("a", part_with(10, {{0, 1, 1, 0}, {0, 10, 1, 2}, {-1, 0, 1, 2}}));
    parts.insert_or_assign("b", part_with(8, {{0, 1, 2, 3}}));
    SurfacePanels s = quadrilateral_surface(parts);
    EXPECT_EQ(s.patch_names, (std::vector<std::string>{"b"}));
    EXPECT_EQ(s.vertices.rows(), 8);
    ASSERT_EQ(s.quads.rows(), 1);
    EXPECT_EQ(s.quads.row(0), (Eigen::Matrix<std::int64_t, 1, 4>(0, 1, 2, 3)));
    EXPECT_EQ(s.sources[0], (PanelSource{"b", "quad", 0}));
}

TEST(SurfacePanels, OffsetsPatchesAndSources) {
    PartMeshMap parts;
    parts.insert_or_assign("a", part_with(10, {{0, 1, 2, 3}}));
    parts.insert_or_assign("pilot_x", part_with(4, {{0, 1, 2, 3}}));
    parts.insert_or_assign("fuselage", part_with(8, {{0, 1, 2, 3}, {0, 1, 1, 0}}, {{0, 1, 2}, {4, 5, 6}, {0, 0, 1}, {0, 1, 3}, {1, 2, 3}, {0, 1, 2}}));
    SurfacePanels s = quadrilateral_surface(parts);
    EXPECT_EQ(s.patch_names, (std::vector<std::string>{"a", "fuselage"}));
    EXPECT_EQ(s.vertices.rows(), 18);
    ASSERT_EQ(s.quads.rows(), 1 + 1 + 5);
    EXPECT_EQ(s.quads.row(1), (Eigen::Matrix<std::int64_t, 1, 4>(10, 11, 12, 13)));
    EXPECT_EQ(s.patch(0), 0);
    EXPECT_EQ(s.patch(1), 1);
    // Triangles come after the quads, padded with their third corner; the
    // source keeps the position in the part's triangle list.
    EXPECT_EQ(s.quads.row(2), (Eigen::Matrix<std::int64_t, 1, 4>(10, 11, 12, 12)));
    EXPECT_EQ(s.sources[2], (PanelSource{"fuselage", "triangle", 0}));
    EXPECT_EQ(s.sources.back(), (PanelSource{"fuselage", "triangle", 5}));
    for (size_t i = 0; i < s.sources.size(); ++i)
        for (size_t j = i + 1; j < s.sources.size(); ++j) EXPECT_NE(s.sources[i], s.sources[j]);
    // A one-part map gives the same panels without the offset.
    PartMeshMap alone;
    alone.insert_or_assign("fuselage", parts.at("fuselage"));
    SurfacePanels one = quadrilateral_surface(alone);
    ASSERT_EQ(one.quads.rows(), 6);
    EXPECT_EQ(one.quads.row(1), (Eigen::Matrix<std::int64_t, 1, 4>(0, 1, 2, 2)));
    EXPECT_TRUE((one.patch.array() == 0).all());
    // The vertex copy does not follow later changes of the map.
    parts.at("a").vertices(0, 0) = 99.0;
    EXPECT_EXACT(s.vertices(0, 0), 0.0);
}

TEST(SurfacePanels, BadFacesAreSkippedSilently) {
    PartMesh part = part_with(8, {{0, 1, 2, 3}, {0, 1, 2, 8}, {4, 5, 6, 7}});
    part.vertices(7, 2) = std::numeric_limits<double>::quiet_NaN();
    PartMeshMap parts;
    parts.insert_or_assign("p", part);
    SurfacePanels s = quadrilateral_surface(parts);
    ASSERT_EQ(s.quads.rows(), 1);
    EXPECT_EQ(s.vertices.rows(), 8);  // the whole vertex list, the bad vertex included

    // Faces of at most 1e-12 m^2 are refused.
    PartMesh tiny;
    tiny.vertices.resize(3, 3);
    tiny.vertices << 0, 0, 0, 1e-6, 0, 0, 0, 1.8e-6, 0;
    tiny.tris = {{0, 1, 2}};
    PartMeshMap small;
    small.insert_or_assign("t", tiny);
    EXPECT_THROW(quadrilateral_surface(small), InvalidValue);
    small.at("t").vertices(2, 1) = 2.2e-6;
    EXPECT_EQ(quadrilateral_surface(small).quads.rows(), 1);

    // A folded quad whose halves cancel keeps its area and gets a zero normal.
    const std::array<Vector3d, 4> fold{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0), Vector3d(1, 0, 0)};
    PanelProperties folded = panel_properties(fold);
    EXPECT_EXACT(folded.normal, Vector3d::Zero());
    EXPECT_EXACT(folded.area, 1.0);
    PartMesh folded_part;
    folded_part.vertices.resize(3, 3);
    folded_part.vertices << 0, 0, 0, 1, 0, 0, 1, 1, 0;
    folded_part.quads = {{0, 1, 2, 1}};
    PartMeshMap with_fold;
    with_fold.insert_or_assign("f", folded_part);
    EXPECT_EQ(quadrilateral_surface(with_fold).quads.rows(), 1);
}

TEST(SurfacePanels, Predicates) {
    PartMeshMap parts;
    parts.insert_or_assign("wing_right", part_with(4, {{0, 1, 2, 3}}, {{0, 1, 2}}));
    parts.insert_or_assign("fin", part_with(4, {{0, 1, 2, 3}}));
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, int>> faces;
    SurfacePanels s = quadrilateral_surface(
        parts,
        [&](const std::string& name) {
            asked.push_back(name);
            return name != "fin";
        },
        [&](const std::string&, const std::string& kind, int index, std::span<const int> face) {
            faces.emplace_back(kind, static_cast<int>(face.size()));
            return !(kind == "triangle" && index == 0);
        });
    EXPECT_EQ(asked, (std::vector<std::string>{"wing_right", "fin"}));
    EXPECT_EQ(faces, (std::vector<std::pair<std::string, int>>{{"quad", 4}, {"triangle", 3}}));
    EXPECT_EQ(s.quads.rows(), 1);
    EXPECT_THROW(quadrilateral_surface(parts, {}, [](const std::string&, const std::string&, int, std::span<const int>) -> bool {
                     throw std::runtime_error("refused");
                 }),
                 std::runtime_error);
}

TEST(SurfacePanels, PanelProperties) {
    PanelProperties square = panel_properties({Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(2, 2, 0), Vector3d(0, 2, 0)});
    EXPECT_EXACT(square.area, 4.0);
    EXPECT_EXACT(square.normal, Vector3d(0, 0, 1));
    EXPECT_EXACT(square.centroid, Vector3d(1, 1, 0));
    PanelProperties tri = panel_properties({Vector3d(0, 0, 0), Vector3d(0, 3, 0), Vector3d(0, 0, 3), Vector3d(0, 0, 3)});
    EXPECT_EXACT(tri.area, 4.5);
    EXPECT_EXACT(tri.normal, Vector3d(1, 0, 0));
    EXPECT_EXACT(tri.centroid, Vector3d(0, 1, 1));
}

TEST(SurfacePanels, WholeAirframes) {
    // Every preset gives a surface of all its parts but the pilot, whose
    // panels face outward: their area-weighted normals cancel out.
    for (const AircraftSpec& spec : {glider_airframe(), human_powered_airframe(), hang_glider_airframe()}) {
        SCOPED_TRACE(spec.label);
        PartMeshMap parts = build_aircraft(spec);
        if (!spec.is_hang_glider()) parts.insert_or_assign("pilot_body", build_glider_pilot(spec));
        SurfacePanels s = quadrilateral_surface(parts);
        EXPECT_EQ(s.patch_names.size(), parts.size() - 1);
        EXPECT_EQ(s.patch_names.back() == "pilot_body", false);
        for (const auto& [name, part] : parts) {
            const bool ring_body = name == "fuselage" || name == "canopy" || name == "tail_boom";
            if (!ring_body && name.rfind("sail_", 0) != 0) continue;
            PartMeshMap one;
            one.insert_or_assign(name, part);
            SurfacePanels p = quadrilateral_surface(one);
            Vector3d flux = Vector3d::Zero();
            double outward = 0.0;
            const Vector3d centre = part.vertices.colwise().mean().transpose();
            for (Eigen::Index i = 0; i < p.quads.rows(); ++i) {
                std::array<Vector3d, 4> pts;
                for (int k = 0; k < 4; ++k) pts[static_cast<size_t>(k)] = p.vertices.row(p.quads(i, k)).transpose();
                PanelProperties props = panel_properties(pts);
                flux += props.normal * props.area;
                outward += props.normal.dot(props.centroid - centre) * props.area;
            }
            if (ring_body) {
                EXPECT_LT(flux.norm(), 1e-9) << name;
            }
            EXPECT_GT(outward, 0.0) << name;
        }
    }
}
