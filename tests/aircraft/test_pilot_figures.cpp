// The built-in pilot figures: the packed form (Base85, XZ, binary STL), the
// reader with its cache and its messages, the shipped figures and their
// placements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "aircraft/aircraft_stl.h"
#include "aircraft/body1_stl_data.h"
#include "aircraft/hpa_pilot_stl_data.h"
#include "pilot_figures/figure_shapes.h"
#include "support/mesh_checks.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
namespace checks = halvane::testing;
using Eigen::Vector3d;

namespace {

struct Facet {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> corners;
};

std::string stl_of(const std::vector<Facet>& facets) {
    std::string out(80, 'h');
    const auto n = static_cast<std::uint32_t>(facets.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    for (const Facet& f : facets) {
        out.append(reinterpret_cast<const char*>(f.normal.data()), 12);
        for (const auto& c : f.corners) out.append(reinterpret_cast<const char*>(c.data()), 12);
        out.append(2, '\0');
    }
    return out;
}

std::string pack(const std::string& stl) { return b85encode(xz_compress(stl)); }

std::string read_error(const std::string& text, const std::string& label = "test.stl") {
    return checks::error_message<InvalidValue>([&] { read_embedded_binary_stl(text, label); });
}

// A tetrahedron whose facets face outward, normals stored to match.
std::vector<Facet> tetrahedron() {
    return {
        {{0, 0, -1}, {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}},
        {{0, -1, 0}, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}},
        {{-1, 0, 0}, {{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}}},
        {{1, 1, 1}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    };
}

}  // namespace

TEST(PackedForm, Base85MatchesTheRfc1924Alphabet) {
    // Reference texts of the standard RFC 1924 Base85 codec.
    EXPECT_EQ(b85encode(""), "");
    EXPECT_EQ(b85encode("h"), "Xa");
    EXPECT_EQ(b85encode("hello"), "Xk~0{Zv");
    EXPECT_EQ(b85encode(std::string(4, '\0')), "00000");
    EXPECT_EQ(b85encode("\xff\xff\xff\xff\xfe"), "|NsC0{r");
    EXPECT_EQ(b85encode(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10)), "009C61O)~M2nh");
    for (std::string bytes : {std::string(""), std::string("h"), std::string("hello"), std::string("\xff\xff\xff\xff\xfe")})
        EXPECT_EQ(b85decode(b85encode(bytes)), bytes);
    EXPECT_EQ(b85decode("|NsC0"), "\xff\xff\xff\xff");
    EXPECT_THROW(b85decode("Xk~0{Z\""), InvalidValue);
    EXPECT_THROW(b85decode("~~~~~"), InvalidValue);
    const std::string data = "some bytes to squeeze, some bytes to squeeze";
    EXPECT_EQ(xz_decompress(xz_compress(data)), data);
    EXPECT_EQ(xz_decompress(xz_compress("a") + xz_compress("b")), "ab");
    EXPECT_THROW(xz_decompress("not xz at all"), InvalidValue);
}

TEST(FigureReader, RoundTripsASyntheticMesh) {
    const std::string text = pack(stl_of(tetrahedron()));
    auto mesh = read_embedded_binary_stl(text, "tetra.stl");
    ASSERT_EQ(mesh->vertices.rows(), 4);
    // Distinct corners in lexicographic order.
    Eigen::Matrix<double, 4, 3> expected;
    expected << 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0;
    EXPECT_EXACT(Eigen::MatrixXd(mesh->vertices), Eigen::MatrixXd(expected));
    EXPECT_EQ(mesh->tris, (std::vector<Tri>{{0, 2, 3}, {0, 3, 1}, {0, 1, 2}, {3, 2, 1}}));
    Mesh as_mesh;
    as_mesh.vertices = mesh->vertices;
    as_mesh.tris = mesh->tris;
    EXPECT_TRUE(checks::closed_and_consistent(as_mesh));
    EXPECT_NEAR(checks::enclosed_volume(as_mesh), 1.0 / 6.0, 1e-15);
    // The same text again comes from the cache.
    EXPECT_EQ(read_embedded_binary_stl(text, "tetra.stl"), mesh);
    EXPECT_NE(read_embedded_binary_stl(text, "other.stl"), mesh);
}

TEST(FigureReader, WindingFollowsTheStoredNormal) {
    std::vector<Facet> facets{
        {{0, 0, -1}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},  // normal against the winding
        {{0, 0, 0}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},   // zero normal: kept
        {{0, 0, 1}, {{{0, 0, 0}, {std::nextafter(1.0f, 2.0f), 0, 0}, {0, 1, 0}}}},
    };
    auto mesh = read_embedded_binary_stl(pack(stl_of(facets)), "wind.stl");
    ASSERT_EQ(mesh->vertices.rows(), 4);  // corners one bit apart stay apart
    EXPECT_EQ(mesh->tris[0], (Tri{0, 1, 2}));
    EXPECT_EQ(mesh->tris[1], (Tri{0, 2, 1}));
    EXPECT_EQ(mesh->tris[2], (Tri{0, 3, 1}));
    EXPECT_EQ(mesh->tris_reversed[2], (Tri{0, 1, 3}));
}

TEST(FigureReader, CorruptDataIsRefusedWithItsMessage) {
    const std::string stl = stl_of(tetrahedron());
    std::string damaged = xz_compress(stl);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_EQ(read_error(b85encode(damaged)), "内蔵 test.stl を展開できません");
    EXPECT_EQ(read_error(pack(std::string(83, 'x'))), "内蔵 test.stl のヘッダが不正です");
    EXPECT_EQ(read_error(pack(stl + "x")), "内蔵 test.stl の面データが不正です");
    EXPECT_EQ(read_error(pack(stl.substr(0, stl.size() - 1))), "内蔵 test.stl の面データが不正です");
    std::vector<Facet> bad = tetrahedron();
    bad[2].corners[1][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(read_error(pack(stl_of(bad))), "内蔵 test.stl に有限でない座標があります");
    bad[2].corners[1][2] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(read_error(pack(stl_of(bad)), "hpa-pilot1.stl"), "内蔵 hpa-pilot1.stl に有限でない座標があります");
    // A text that is not Base85 fails in the decoder, with its own message.
    const std::string not_b85 = read_error("abc\"def");
    EXPECT_EQ(not_b85.find("内蔵"), std::string::npos);
    EXPECT_NE(not_b85, "(accepted)");
    // The cause of an XZ failure is kept.
    try {
        read_embedded_binary_stl(b85encode(damaged), "test.stl");
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_THROW(std::rethrow_if_nested(e), InvalidValue);
    }
}

TEST(FigureReader, ConcurrentReadersSeeOneCompleteFigure) {
    const std::string text = pack(stl_of(tetrahedron()));
    std::vector<std::shared_ptr<const StlMesh>> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = read_embedded_binary_stl(text, "threads.stl"); });
    for (auto& t : threads) t.join();
    for (const auto& mesh : seen) {
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->tris, seen[0]->tris);
    }
    EXPECT_EQ(read_embedded_binary_stl(text, "threads.stl"), read_embedded_binary_stl(text, "threads.stl"));
}

// ------------------------------------------------------ shipped figures

TEST(ShippedFigures, AreTheGeneratorsFigures) {
    struct Case {
        std::string_view text;
        std::string_view label;
        std::string stl;
    };
    const Case cases[] = {
        {BODY1_STL_XZ_B85, BODY1_LABEL, pilot_figures::body_figure_stl()},
        {HPA_PILOT1_STL_XZ_B85, HPA_PILOT1_LABEL, pilot_figures::recumbent_figure_stl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        auto shipped = read_embedded_binary_stl(c.text, c.label);
        const StlMesh built = parse_binary_stl(c.stl, c.label);
        ASSERT_EQ(shipped->tris.size(), built.tris.size());
        ASSERT_EQ(shipped->vertices.rows(), built.vertices.rows());
        EXPECT_LE((shipped->vertices - built.vertices).cwiseAbs().maxCoeff(), 1e-3);
        // Closed solids facing outward, in the file's own axes.
        Mesh mesh;
        mesh.vertices = shipped->vertices;
        mesh.tris = shipped->tris;
        EXPECT_TRUE(checks::closed_and_consistent(mesh));
        EXPECT_GT(checks::enclosed_volume(mesh), 0.0);
    }
}

TEST(ShippedFigures, SizesAndAxes) {
    auto body = read_embedded_binary_stl();
    Eigen::RowVector3d lo = body->vertices.colwise().minCoeff(), hi = body->vertices.colwise().maxCoeff();
    EXPECT_NEAR(hi.y() - lo.y(), 1700.0, 1.0);   // crown to soles along +Y
    EXPECT_NEAR(lo.y(), -1234.4, 0.1);
    EXPECT_NEAR(hi.x() - lo.x(), 573.4, 20.0);
    EXPECT_NEAR(hi.z() - lo.z(), 314.7, 30.0);
    // The toes point to -Z: the frontmost points are at the feet.
    Eigen::Index front = 0;
    body->vertices.col(2).minCoeff(&front);
    EXPECT_GT(body->vertices(front, 1), lo.y() + 1500.0);

    auto hpa = read_embedded_binary_stl(HPA_PILOT1_STL_XZ_B85, HPA_PILOT1_LABEL);
    lo = hpa->vertices.colwise().minCoeff();
    hi = hpa->vertices.colwise().maxCoeff();
    EXPECT_NEAR(hi.z() - lo.z(), 1349.7, 5.0);  // head to feet along +Z
    EXPECT_NEAR(hi.y() - lo.y(), 1027.1, 5.0);
    EXPECT_NEAR(hi.y(), -40.8, 1.0);
    // The head is highest and aftmost, the feet lowest and foremost.
    Eigen::Index top = 0, bottom = 0;
    hpa->vertices.col(1).maxCoeff(&top);
    hpa->vertices.col(1).minCoeff(&bottom);
    EXPECT_LT(hpa->vertices(top, 2), lo.z() + 300.0);
    EXPECT_GT(hpa->vertices(bottom, 2), hi.z() - 300.0);
}

// ------------------------------------------------------------ placements

TEST(Placements, GliderFigureLiesProneOnTheSpine) {
    const AircraftSpec spec = glider_airframe();
    const PartMesh pilot = build_glider_pilot(spec);
    EXPECT_EXACT(pilot.color, PILOT_COLOR);
    EXPECT_TRUE(pilot.quads.empty());
    const double length = pilot.vertices.col(2).maxCoeff() - pilot.vertices.col(2).minCoeff();
    EXPECT_NEAR(length, 1.7, 1e-3);
    EXPECT_NEAR(pilot.vertices.col(2).minCoeff(), spec.nose_z() + 0.75, 1e-12);
    const double t = (0.75 + length / 2) / spec.fuselage_len_m;
    const auto [lateral, vertical] = spec.spine_offset_at(t);
    EXPECT_NEAR((pilot.vertices.col(0).maxCoeff() + pilot.vertices.col(0).minCoeff()) / 2, lateral, 1e-12);
    EXPECT_NEAR((pilot.vertices.col(1).maxCoeff() + pilot.vertices.col(1).minCoeff()) / 2, vertical + 0.03, 1e-12);
    // Offsets move every vertex by exactly that much.
    const PartMesh moved = build_glider_pilot(spec, 0.8, -0.1);
    EXPECT_LE((moved.vertices.col(2).array() - pilot.vertices.col(2).array() - 0.3).abs().maxCoeff(), 1e-12);
    EXPECT_LE((moved.vertices.col(1).array() - pilot.vertices.col(1).array() + 0.1).abs().maxCoeff(), 1e-12);
    EXPECT_EXACT(moved.vertices.col(0), pilot.vertices.col(0));
    // Placed figures face outward like the file's.
    EXPECT_GT(checks::enclosed_volume(pilot), 0.0);
    // A zero fuselage length does not divide by zero.
    AircraftSpec zero = spec;
    zero.fuselage_len_m = 0.0;
    EXPECT_TRUE(build_glider_pilot(zero).vertices.allFinite());
}

TEST(Placements, RecumbentFigurePedalsForward) {
    const AircraftSpec spec = human_powered_airframe();
    const PartMesh pilot = build_hpa_pilot(spec);
    const double length = pilot.vertices.col(2).maxCoeff() - pilot.vertices.col(2).minCoeff();
    EXPECT_NEAR(length, 1.35, 5e-3);
    EXPECT_NEAR(pilot.vertices.col(2).minCoeff(), spec.nose_z() + HPA_PILOT_TOE_CLEARANCE_M, 1e-12);
    // The feet come first (lowest, toward the nose), the head last and highest.
    Eigen::Index low = 0, high = 0;
    pilot.vertices.col(1).minCoeff(&low);
    pilot.vertices.col(1).maxCoeff(&high);
    EXPECT_LT(pilot.vertices(low, 2), pilot.vertices(high, 2));
    const auto [lateral, vertical] = spec.spine_offset_at((HPA_PILOT_TOE_CLEARANCE_M + length / 2) / spec.fuselage_len_m);
    EXPECT_NEAR((pilot.vertices.col(1).maxCoeff() + pilot.vertices.col(1).minCoeff()) / 2, vertical, 1e-12);
    EXPECT_NEAR((pilot.vertices.col(0).maxCoeff() + pilot.vertices.col(0).minCoeff()) / 2, lateral, 1e-12);
    const PartMesh moved = build_hpa_pilot(spec, -0.2, 0.05);
    EXPECT_LE((moved.vertices.col(2).array() - pilot.vertices.col(2).array() + 0.2).abs().maxCoeff(), 1e-12);
    EXPECT_LE((moved.vertices.col(1).array() - pilot.vertices.col(1).array() - 0.05).abs().maxCoeff(), 1e-12);
    EXPECT_GT(checks::enclosed_volume(pilot), 0.0);
}

TEST(Placements, HangGliderFigureHangsBelowTheKeel) {
    const PartMesh pilot = build_hang_glider_pilot();
    auto figure = read_embedded_binary_stl();
    // Undo the placement: move back, turn back by 18 degrees.
    const double a = 18.0 * std::numbers::pi / 180.0;
    MeshVertices local(pilot.vertices.rows(), 3);
    for (Eigen::Index i = 0; i < local.rows(); ++i) {
        const double x = pilot.vertices(i, 0), y = pilot.vertices(i, 1) + 0.48, z = pilot.vertices(i, 2) + 0.22;
        local.row(i) << x, y * std::cos(a) + z * std::sin(a), -y * std::sin(a) + z * std::cos(a);
    }
    // There the figure lies prone with the crown at z = 0, centred across.
    const Eigen::RowVector3d lo = local.colwise().minCoeff(), hi = local.colwise().maxCoeff();
    EXPECT_NEAR(lo.z(), 0.0, 1e-12);
    EXPECT_NEAR(lo.x() + hi.x(), 0.0, 1e-12);
    EXPECT_NEAR(lo.y() + hi.y(), 0.0, 1e-12);
    const double length = (figure->vertices.col(1).maxCoeff() - figure->vertices.col(1).minCoeff()) * 0.001;
    EXPECT_NEAR(hi.z(), length, 1e-12);
    // The soles end about 0.525 m below the head end.
    EXPECT_NEAR(length * std::sin(a), 0.525, 0.002);
    EXPECT_EXACT(build_hang_glider_pilot().vertices, pilot.vertices);
    EXPECT_GT(checks::enclosed_volume(pilot), 0.0);
}
