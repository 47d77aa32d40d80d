// The binary STL export: file layout and size, the facets read back against
// the triangulated surface, the triangulation rules, the failures, and
// outward-facing facets and CSV normals for every part of the presets.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/panel_csv.h"
#include "aircraft/panel_export.h"
#include "aircraft/stl_export.h"
#include "propeller/geometry.h"
#include "common/errors.h"
#include "support/failing_saves.h"
#include "support/mesh_checks.h"
#include "aircraft/export_test_parts.h"
#include "support/test_support.h"

namespace {

namespace support = halvane::testing;
using halvane::testing::part_of;
using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;
namespace fs = std::filesystem;
namespace checks = halvane::testing;

struct Facet {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> vertices;
    std::uint16_t attribute;
};

// An independent reader of the published binary layout.
std::vector<Facet> read_stl(const std::string& bytes, std::uint32_t* declared) {
    auto u32 = [&](size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)]);
        return v;
    };
    auto f32 = [&](size_t at) { return std::bit_cast<float>(u32(at)); };
    *declared = u32(80);
    std::vector<Facet> out;
    for (size_t at = 84; at + 50 <= bytes.size(); at += 50) {
        Facet f{};
        for (int k = 0; k < 3; ++k) f.normal[k] = f32(at + 4 * static_cast<size_t>(k));
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k) f.vertices[v][k] = f32(at + 12 + 12 * static_cast<size_t>(v) + 4 * static_cast<size_t>(k));
        f.attribute = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + 48]) |
                                                 (static_cast<unsigned char>(bytes[at + 49]) << 8));
        out.push_back(f);
    }
    return out;
}

TEST(StlExport, FileReadsBackAsTheTriangulatedSurface) {
    support::TempDir dir;
    const PartMeshMap parts = build_aircraft(glider_airframe());
    const fs::path path = dir / "glider.stl";
    const StlExportCounts counts = export_stl(path, parts);
    const TriangulatedSurface surface = triangulated_surface(parts);
    EXPECT_EQ(counts.panel_count, quadrilateral_surface(parts).quads.rows());
    EXPECT_EQ(counts.triangle_count, surface.faces.rows());
    EXPECT_EQ(counts.vertex_count, surface.vertices.rows());

    const std::string bytes = support::read_file(path);
    ASSERT_EQ(bytes.size(), 84u + 50u * static_cast<size_t>(counts.triangle_count));
    EXPECT_EQ(bytes.substr(0, 80), std::string(80, '\0'));
    std::uint32_t declared = 0;
    const std::vector<Facet> facets = read_stl(bytes, &declared);
    ASSERT_EQ(declared, static_cast<std::uint32_t>(counts.triangle_count));
    ASSERT_EQ(static_cast<Eigen::Index>(facets.size()), surface.faces.rows());
    for (size_t f = 0; f < facets.size(); ++f) {
        const auto row = static_cast<Eigen::Index>(f);
        std::array<Vector3d, 3> v;
        for (int k = 0; k < 3; ++k) {
            v[k] = surface.vertices.row(surface.faces(row, k)).transpose();
            for (int axis = 0; axis < 3; ++axis) ASSERT_EXACT(facets[f].vertices[k][axis], static_cast<float>(v[k][axis]));
        }
        const Vector3d n = (v[1] - v[0]).cross(v[2] - v[0]).normalized();
        for (int axis = 0; axis < 3; ++axis) ASSERT_EXACT(facets[f].normal[axis], static_cast<float>(n[axis]));
        ASSERT_EQ(facets[f].attribute, 0);
    }
}

TEST(StlExport, TriangulationRulesAndScale) {
    PartMeshMap parts;
    // Unused vertex 4 still counts; a quad whose first half is a line gives
    // only (a, c, d); a triangle gives one facet; a padded quad one.
    parts.insert_or_assign("wing_right", part_of({{0.0125, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {9, 9, 9}},
                                                 {{0, 1, 2, 3}, {0, 1, 2, 2}}));
    parts.insert_or_assign("fin", part_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {{0, 1, 3}}));
    const TriangulatedSurface s = triangulated_surface(parts);
    EXPECT_EQ(s.panel_count, 4);
    EXPECT_EQ(s.vertices.rows(), 9);
    EXPECT_EXACT(s.vertices(0, 0), 12.5);
    ASSERT_EQ(s.faces.rows(), 2 + 1 + 1 + 1);
    using Row = Eigen::Matrix<std::int64_t, 1, 3>;
    EXPECT_EQ(s.faces.row(0), Row(0, 1, 2));
    EXPECT_EQ(s.faces.row(1), Row(0, 2, 3));
    EXPECT_EQ(s.faces.row(2), Row(0, 1, 2));  // the padded quad's (a, c, c) is dropped
    EXPECT_EQ(s.faces.row(3), Row(5, 7, 8));  // only (a, c, d) of the collinear quad
    EXPECT_EQ(s.faces.row(4), Row(5, 6, 8));  // the triangle

    const TriangulatedSurface metres = triangulated_surface(parts, 1.0);
    EXPECT_EXACT(metres.vertices(0, 0), 0.0125);
    EXPECT_EQ(metres.faces, s.faces);
}

// The facets are judged as the file stores them: a sliver 1 nm wide 5 m out
// is a line in single precision and is left out, while the panels around it
// stay, every facet in the file enclosing an area wound like its normal.
TEST(StlExport, FacetsAreJudgedInTheFilesPrecision) {
    PartMeshMap parts;
    const double w = 1e-9;
    parts.insert_or_assign("wing_right",
                           part_of({{4, 0, 0}, {5, 0, 0}, {5 + w, 0, 0}, {6, 0, 0}, {6, 0, 1}, {5 + w, 0, 1}, {5, 0, 1},
                                    {4, 0, 1}},
                                   {{0, 7, 6, 1}, {1, 6, 5, 2}, {2, 5, 4, 3}}));
    EXPECT_EQ(quadrilateral_surface(parts).quads.rows(), 3);  // 1e-9 m^2 is a panel
    const TriangulatedSurface surface = triangulated_surface(parts);
    EXPECT_EQ(surface.faces.rows(), 4);
    std::uint32_t declared = 0;
    const std::vector<Facet> facets = read_stl(binary_stl_bytes(surface.vertices, surface.faces), &declared);
    ASSERT_EQ(facets.size(), 4u);
    for (const Facet& f : facets) {
        std::array<Vector3d, 3> v;
        for (int k = 0; k < 3; ++k) v[k] = Vector3d(f.vertices[k][0], f.vertices[k][1], f.vertices[k][2]);
        const Vector3d normal(f.normal[0], f.normal[1], f.normal[2]);
        EXPECT_GT((v[1] - v[0]).cross(v[2] - v[0]).dot(normal), 0.0);
    }
}

// A scale that is not finite and positive makes no image of the surface: it
// is refused and no file is written (an inverted or NaN solid otherwise).
TEST(StlExport, ScaleMustBeFiniteAndPositive) {
    support::TempDir dir;
    const PartMeshMap parts = build_aircraft(glider_airframe());
    for (const double scale : {0.0, -1000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        EXPECT_THROW(triangulated_surface(parts, scale), InvalidValue);
        const fs::path path = dir / "scaled.stl";
        EXPECT_THROW(export_stl(path, parts, scale), InvalidValue);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(StlExport, NoPanelTouchesNoFile) {
    support::TempDir dir;
    const fs::path path = dir / "old.stl";
    {
        std::ofstream old(path);
        old << "previous";
    }
    PartMeshMap pilots;
    pilots.insert_or_assign("pilot_body", part_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, {{0, 1, 2}}));
    for (const PartMeshMap& parts : {PartMeshMap{}, pilots}) {
        try {
            export_stl(path, parts);
            ADD_FAILURE() << "no error";
        } catch (const InvalidValue& e) {
            EXPECT_STREQ(e.what(), "出力できる四辺形サーフェスがありません");
        }
        EXPECT_EQ(support::read_file(path), "previous");
    }
    EXPECT_THROW(export_stl(dir / "missing" / "a.stl", build_aircraft(glider_airframe())), FileNotFound);
    EXPECT_THROW(export_stl(dir.path(), build_aircraft(glider_airframe())), Error);
}

// An export that breaks part way (a full disk, the stream closed under the
// writer, a failing close) leaves the user's previous file byte-identical and
// no temporary file beside it.
TEST(StlExport, FailedExportsKeepThePreviousFile) {
    support::TempDir dir;
    const PartMeshMap parts = build_aircraft(glider_airframe());
    const std::string previous = "previous export\r\n" + std::string(300, '\x7f');
    using Export = std::function<void(const fs::path&)>;
    const std::pair<const char*, Export> exports[] = {
        {"a.stl", [&](const fs::path& path) { export_stl(path, parts); }},
        {"a.csv", [&](const fs::path& path) { export_panel_csv(path, parts); }},
    };
    for (const auto& [name, run] : exports) {
        const fs::path path = dir / name;
        for (const support::SaveFault fault : support::ALL_SAVE_FAULTS) {
            SCOPED_TRACE(std::string(name) + ", " + support::fault_name(fault));
            support::write_file(path, previous);
            {
                support::FailingSaves failing(fault, 5000);
                const std::string message = support::error_message<Error>([&] { run(path); });
                EXPECT_EQ(message.rfind("ファイルを保存できませんでした: " + path.string() + " (", 0), 0u) << message;
            }
            EXPECT_EQ(support::read_file(path), previous);
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{name});
        }
        run(path);  // and without a fault the export replaces it
        EXPECT_NE(support::read_file(path), previous);
        fs::remove(path);
    }
}

// Every part of the export faces outward: a closed part encloses a positive
// volume and its facet areas sum to zero as vectors; an open part (a wing or
// tail, open at its root) encloses one once its boundary is closed. The CSV
// normals of a closed part enclose a positive volume too.
TEST(StlExport, EveryPartFacesOutward) {
    const std::vector<std::string> must_be_closed{"fuselage", "tail_boom", "canopy"};
    for (const AircraftSpec& spec : {glider_airframe(), human_powered_airframe(), tessaro_glider_airframe(),
                                     hang_glider_airframe()}) {
        SCOPED_TRACE(spec.label);
        const PartMeshMap parts = build_aircraft(spec);
        const SurfacePanels panels = quadrilateral_surface(parts);
        const TriangulatedSurface surface = triangulated_surface(parts, 1.0);

        // Facets of each part, in the merged vertex numbering.
        std::map<std::string, Mesh> by_part;
        for (const std::string& name : panels.patch_names) by_part[name].vertices = surface.vertices;
        {
            Eigen::Index f = 0;
            for (Eigen::Index k = 0; k < panels.quads.rows(); ++k) {
                const std::string& part = panels.sources[static_cast<size_t>(k)].part;
                // The facets of panel k are the next one or two rows whose corners are panel k's.
                while (f < surface.faces.rows()) {
                    bool mine = true;
                    for (int j = 0; j < 3; ++j) mine = mine && (panels.quads.row(k).array() == surface.faces(f, j)).any();
                    if (!mine) break;
                    by_part[part].tris.push_back({static_cast<int>(surface.faces(f, 0)), static_cast<int>(surface.faces(f, 1)),
                                                  static_cast<int>(surface.faces(f, 2))});
                    ++f;
                }
            }
            ASSERT_EQ(f, surface.faces.rows());
        }

        // The volume that the CSV's centroids, normals and areas enclose.
        std::map<std::string, double> csv_volume;
        panel_rows(parts, [&](const PanelRow& row) {
            csv_volume[row.part] += row.centroid.dot(row.normal) * row.area / 3.0;
        });

        for (const auto& [name, mesh] : by_part) {
            SCOPED_TRACE(name);
            Vector3d vector_area = Vector3d::Zero();
            double area = 0.0;
            for (const Tri& t : mesh.tris) {
                const Vector3d a = mesh.vertices.row(t[0]), b = mesh.vertices.row(t[1]), c = mesh.vertices.row(t[2]);
                vector_area += 0.5 * (b - a).cross(c - a);
                area += 0.5 * (b - a).cross(c - a).norm();
            }
            const bool closed = vector_area.norm() <= 1e-9 * area;
            if (std::find(must_be_closed.begin(), must_be_closed.end(), name) != must_be_closed.end()) {
                EXPECT_TRUE(closed) << vector_area.transpose();
            }
            if (closed) {
                EXPECT_GT(checks::enclosed_volume(mesh), 0.0);
                EXPECT_GT(csv_volume[name], 0.0);
            } else {
                EXPECT_GT(checks::enclosed_volume(checks::closed_over_boundary(mesh)), 0.0);
            }
        }
    }
}

// The facets of an STL file as one mesh, corners welded where the file holds
// the same point, as slicers and volume checks read it.
Mesh welded_facets(const std::string& bytes) {
    std::uint32_t declared = 0;
    std::map<std::array<float, 3>, int> index;
    Mesh mesh;
    std::vector<Vector3d> points;
    for (const Facet& facet : read_stl(bytes, &declared)) {
        Tri tri{};
        for (int v = 0; v < 3; ++v) {
            const auto [it, added] = index.emplace(facet.vertices[v], static_cast<int>(points.size()));
            if (added) points.emplace_back(facet.vertices[v][0], facet.vertices[v][1], facet.vertices[v][2]);
            tri[v] = it->second;
        }
        mesh.tris.push_back(tri);
    }
    mesh.vertices.resize(static_cast<Eigen::Index>(points.size()), 3);
    for (size_t i = 0; i < points.size(); ++i) mesh.vertices.row(static_cast<Eigen::Index>(i)) = points[i].transpose();
    return mesh;
}

// The whole export of every preset is closed as the file is read: every edge
// belongs to exactly two facets that run along it in opposite directions, and
// the facets enclose a positive volume.
TEST(StlExport, EveryPresetExportsAClosedSurface) {
    std::vector<std::pair<std::string, PartMeshMap>> presets;
    for (const AircraftSpec& spec : {glider_airframe(), human_powered_airframe(), tessaro_glider_airframe(),
                                     hang_glider_airframe()}) {
        presets.emplace_back(spec.label, build_aircraft(spec));
    }
    presets.emplace_back("propeller", geometry::build_propeller(geometry::default_propeller_spec()));
    for (const auto& [label, parts] : presets) {
        SCOPED_TRACE(label);
        const TriangulatedSurface surface = triangulated_surface(parts);
        const Mesh mesh = welded_facets(binary_stl_bytes(surface.vertices, surface.faces));
        EXPECT_TRUE(checks::closed_and_consistent(mesh));
        EXPECT_GT(checks::enclosed_volume(mesh), 0.0);
    }
}

// A pointed tip or a tiny tail (a chord typed as a few hundredths of a
// millimetre) is closed in the file too: its faces lie under the panel
// methods' least panel of 1e-12 m^2 but are facets the file holds, and left
// out they opened the surface (3 to 62 open edges in these cases). At 10 µm
// of tail chord, a few steps of single precision at 3 m, facets whose
// corners the file holds on one line were left out and opened it too (14
// open edges); a part of a micrometre, on a few points of single precision,
// is closed or refused, never written open.
TEST(StlExport, TinyChordsExportAClosedSurface) {
    struct Case {
        const char* part;
        double chord_m;
    };
    for (const Case& c : {Case{"tail", 3e-4}, Case{"fin", 3e-4}, Case{"tail", 3e-5}, Case{"fin", 3e-5},
                          Case{"wing tip", 1e-5}, Case{"tail", 1e-5}, Case{"fin", 1e-5}, Case{"tail", 3e-6},
                          Case{"fin", 3e-6}, Case{"wing tip", 3e-6}, Case{"wing tip", 1e-6}, Case{"tail", 1e-6},
                          Case{"fin", 1e-6}, Case{"tail", 1e-7}, Case{"wing tip", 3e-7}}) {
        SCOPED_TRACE(::testing::Message() << c.part << " " << c.chord_m << " m");
        AircraftSpec spec = glider_airframe();
        const std::string part = c.part;
        (part == "tail" ? spec.tail_chord_m : part == "fin" ? spec.fin_chord_m : spec.tip_chord_m) = c.chord_m;
        try {
            const TriangulatedSurface surface = triangulated_surface(build_aircraft(spec));
            const Mesh mesh = welded_facets(binary_stl_bytes(surface.vertices, surface.faces));
            EXPECT_TRUE(checks::closed_and_consistent(mesh));
            EXPECT_GT(checks::enclosed_volume(mesh), 0.0);
        } catch (const InvalidValue& e) {
            EXPECT_EQ(std::string(e.what()), STL_PART_TOO_SMALL);
            EXPECT_LT(c.chord_m, 2e-6);
        }
    }
}

}  // namespace
