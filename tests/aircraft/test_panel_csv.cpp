// The panel-coordinate CSV: its bytes (byte-order mark, CR LF, header,
// number form), its rows against the surface-panel mesh, and its failures.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <filesystem>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/panel_csv.h"
#include "aircraft/panel_export.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "aircraft/export_test_parts.h"
#include "support/test_support.h"

namespace {

namespace support = halvane::testing;
using halvane::testing::part_of;
using namespace halvane;
using namespace halvane::aircraft;
using Eigen::Vector3d;
namespace fs = std::filesystem;

// Records of a CSV text without its byte-order mark, split at CR LF.
std::vector<std::vector<std::string>> records_of(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    size_t start = 3;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos);
        std::vector<std::string> fields;
        std::string line = text.substr(start, end - start);
        size_t from = 0;
        for (;;) {
            const size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        out.push_back(fields);
        start = end + 2;
    }
    return out;
}

double number(const std::string& field) {
    const auto value = parse_double(field);
    EXPECT_TRUE(value.has_value()) << field;
    return value.value_or(0.0);
}

// A small map: a square quad at z = 0 (with a vertex at x = 0.000025 m), a
// degenerate quad that is dropped, a triangle, and a pilot part.
PartMeshMap small_map() {
    PartMeshMap parts;
    parts.insert_or_assign("wing_right", part_of({{0.000025, 0, 0}, {1, 0, 0}, {1, 0.1, 0}, {0, 0.1, 0}, {2, 0, 0}},
                                                 {{0, 1, 1, 0}, {0, 1, 2, 3}}));
    parts.insert_or_assign("pilot_body", part_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, {{0, 1, 2}}));
    parts.insert_or_assign("fuselage", part_of({{0, 0, 1}, {0, 2, 1}, {0, 0, 3}}, {}, {{0, 1, 2}}));
    return parts;
}

TEST(PanelCsv, FileBytesHeaderAndNumberForm) {
    support::TempDir dir;
    support::DecimalCommaLocale comma;  // numbers never take the locale's comma
    const fs::path path = dir / "panels.csv";
    EXPECT_EQ(export_panel_csv(path, small_map()), 2);

    const std::string text = support::read_file(path);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.substr(3, text.find("\r\n") - 3),
              "panel_id,part,source_face,source_vertex_count,x1_m,y1_m,z1_m,x2_m,y2_m,z2_m,x3_m,y3_m,z3_m,"
              "x4_m,y4_m,z4_m,centroid_x_m,centroid_y_m,centroid_z_m,normal_x,normal_y,normal_z,area_m2");
    // Every line break is CR LF, and the file ends with one.
    size_t lf_count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lf_count;
            EXPECT_EQ(text[i - 1], '\r') << i;
        }
    }
    EXPECT_EQ(lf_count, 3u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    const auto records = records_of(text);
    ASSERT_EQ(records.size(), 3u);
    const std::vector<std::string> quad(records[1].begin(), records[1].begin() + 7);
    EXPECT_EQ(quad, (std::vector<std::string>{"1", "wing_right", "quad", "4", "2.5e-05", "0", "0"}));
    EXPECT_EQ(records[1][7], "1");     // x2 = 1.0 is written as 1
    EXPECT_EQ(records[1][8], "0");
    EXPECT_EQ(records[1][11], "0.1");  // y3
    EXPECT_EQ(records[1][21], "1");    // normal z of a panel in the XY plane
    EXPECT_EQ(records[1][22], format_g(0.5 * ((1 - 0.000025) * 0.1 + 0.1 * 1.0), 9));

    // The triangle: its own kind and count, corner 4 repeating corner 3, the
    // centroid of its three corners and half its cross-product length.
    const auto& tri = records[2];
    EXPECT_EQ(tri[0], "2");  // the dropped quad and the pilot leave no gap
    EXPECT_EQ(tri[1], "fuselage");
    EXPECT_EQ(tri[2], "triangle_as_quad");
    EXPECT_EQ(tri[3], "3");
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(tri[13 + axis], tri[10 + axis]);
    const Vector3d a(0, 0, 1), b(0, 2, 1), c(0, 0, 3);
    const Vector3d centroid = (a + b + c) / 3.0;
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(tri[16 + axis], format_g(centroid[axis], 9));
    EXPECT_EQ(tri[19], "1");  // (b - a) x (c - a) = (4, 0, 0)
    EXPECT_EXACT(number(tri[22]), 2.0);
}

// Row k describes panel k - 1 of the surface-panel mesh of the same map.
TEST(PanelCsv, RowsFollowTheSurfacePanelMesh) {
    const PartMeshMap parts = build_aircraft(human_powered_airframe());
    const SurfacePanels surface = quadrilateral_surface(parts);
    std::vector<PanelRow> rows;
    panel_rows(parts, [&](const PanelRow& row) { rows.push_back(row); });
    ASSERT_EQ(static_cast<Eigen::Index>(rows.size()), surface.quads.rows());
    for (size_t k = 0; k < rows.size(); ++k) {
        const PanelRow& row = rows[k];
        const PanelSource& source = surface.sources[k];
        ASSERT_EQ(row.panel_id, static_cast<long long>(k) + 1);
        ASSERT_EQ(row.part, source.part);
        ASSERT_EQ(row.source_face, source.face_kind == "quad" ? "quad" : "triangle_as_quad");
        const auto q = static_cast<Eigen::Index>(k);
        for (int c = 0; c < 4; ++c) ASSERT_EXACT(row.corners[c], Vector3d(surface.vertices.row(surface.quads(q, c))));
        // Area and normal from the two triangles of the corner 1 - corner 3 diagonal.
        const Vector3d n1 = (row.corners[1] - row.corners[0]).cross(row.corners[2] - row.corners[0]);
        const Vector3d n2 = (row.corners[2] - row.corners[0]).cross(row.corners[3] - row.corners[0]);
        ASSERT_NEAR(row.area, 0.5 * (n1.norm() + n2.norm()), 1e-15);
        ASSERT_GT(row.area, 1e-12);
        if ((n1 + n2).norm() > 1e-15) {
            ASSERT_TRUE(row.normal.isApprox((n1 + n2).normalized(), 1e-12));
        }
        ASSERT_EQ(row.values().size(), PANEL_CSV_HEADER.size());
    }
    EXPECT_EQ(rows.front().part, "wing_right");
}

TEST(PanelCsv, CollinearHalfKeepsOnlyTheOtherTrianglesArea) {
    PartMeshMap parts;
    // a, b, c on one line; (a, c, d) is a triangle of area 1.
    parts.insert_or_assign("fin", part_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}));
    std::vector<PanelRow> rows;
    panel_rows(parts, [&](const PanelRow& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EXACT(rows[0].corners[3], Vector3d(0, 1, 0));
    EXPECT_DOUBLE_EQ(rows[0].area, 1.0);
}

// Without a panel nothing is saved: a file that stood there stays as it was
// (it is not deleted), and no file appears where there was none.
TEST(PanelCsv, NoPanelSavesNothing) {
    support::TempDir dir;
    const fs::path path = dir / "old.csv";
    for (const PartMeshMap& parts : {PartMeshMap{}, [] {
             PartMeshMap pilots;
             pilots.insert_or_assign("pilot_body", small_map().at("pilot_body"));
             return pilots;
         }()}) {
        for (const bool existing : {true, false}) {
            if (existing) support::write_file(path, "previous export");
            try {
                export_panel_csv(path, parts);
                ADD_FAILURE() << "no error";
            } catch (const InvalidValue& e) {
                EXPECT_STREQ(e.what(), "出力できる表面パネルがありません");
            }
            if (existing) {
                EXPECT_EQ(support::read_file(path), "previous export");
                fs::remove(path);
            }
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
    EXPECT_THROW(export_panel_csv(dir / "no_folder" / "a.csv", small_map()), FileNotFound);
}

}  // namespace
