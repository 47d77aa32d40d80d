// The fuselage: cross-section outlines (radius law, default outlines, text
// form, resampling), ring lofts and bodies of revolution, and the fuselage,
// tail boom and canopy meshes with the seeding of the section table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

#include "aircraft/aircraft_geometry.h"
#include "support/mesh_checks.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::aircraft;
namespace checks = halvane::testing;
using Eigen::Vector3d;

namespace {

constexpr double kPi = std::numbers::pi;

std::string outline_error(const std::string& text) {
    return checks::error_message<OutlineError>([&] { parse_outline(text); });
}

std::string resample_error(const Eigen::MatrixX2d& points) {
    return checks::error_message<OutlineError>([&] { resample_closed(points); });
}

Eigen::MatrixX2d polygon(int n, double r, bool closed) {
    Eigen::MatrixX2d m(n + (closed ? 1 : 0), 2);
    for (int k = 0; k < m.rows(); ++k) m.row(k) << r * std::cos(2 * kPi * k / n), r * std::sin(2 * kPi * k / n);
    return m;
}

// Ring k of a ring loft of n points per ring.
Eigen::MatrixX3d ring(const Mesh& m, int k, int n) { return m.vertices.middleRows(static_cast<Eigen::Index>(k) * n, n); }

// Volume of a prism over a regular n-gon of circumradius r.
double polygon_prism(int n, double r, double length) { return 0.5 * n * r * r * std::sin(2 * kPi / n) * length; }

}  // namespace

// ------------------------------------------------------------ outlines

TEST(Outlines, RadiusLaw) {
    AircraftSpec spec;
    EXPECT_NEAR(fuselage_radius_at(spec, 0.0), 0.04, 1e-15);
    EXPECT_NEAR(fuselage_radius_at(spec, 0.34), 0.4, 1e-15);
    EXPECT_NEAR(fuselage_radius_at(spec, 1.0), 0.08, 1e-15);
    EXPECT_NEAR(fuselage_radius_at(spec, -0.5), 0.04, 1e-15);
    EXPECT_NEAR(fuselage_radius_at(spec, 2.0), 0.08, 1e-15);
    spec.boom_start_ratio = 0.4;
    EXPECT_NEAR(fuselage_radius_at(spec, 0.2), 0.368, 1e-12);
    EXPECT_NEAR(fuselage_radius_at(spec, 0.39), 0.05, 1e-12);
    EXPECT_NEAR(fuselage_radius_at(spec, 0.4), 0.35 * 0.045, 1e-15);
    EXPECT_NEAR(fuselage_radius_at(spec, 0.9), 0.01575, 1e-15);
}

TEST(Outlines, DefaultCircleAndSquare) {
    AircraftSpec spec;
    auto circle = default_fuselage_outline(spec, 0.34);
    ASSERT_EQ(circle.rows(), 23);
    EXPECT_EXACT(circle.row(0), circle.row(22));
    EXPECT_EXACT(circle(0, 0), 0.4);
    EXPECT_GT(circle(1, 1), 0.0);  // counter-clockwise from +X
    spec.boom_start_ratio = 0.6;
    spec.boom_shape = "square";
    const double r = 0.35 * 0.045;
    auto sq = default_fuselage_outline(spec, 0.8);
    ASSERT_EQ(sq.rows(), 23);
    EXPECT_EXACT(sq.row(0), sq.row(22));
    // From +X counter-clockwise through the corners: three steps up each
    // half side, five across the top.
    EXPECT_EXACT(sq(0, 0), r);
    EXPECT_EXACT(sq(0, 1), 0.0);
    EXPECT_EXACT(sq(1, 0), r);
    EXPECT_NEAR(sq(1, 1), r / 3, 1e-15);
    EXPECT_NEAR(sq(3, 0), r, 1e-15);
    EXPECT_NEAR(sq(3, 1), r, 1e-15);
    EXPECT_NEAR(sq(4, 0), 0.6 * r, 1e-15);
    EXPECT_NEAR(sq(11, 0), -r, 1e-15);
    EXPECT_NEAR(sq(11, 1), 0.0, 1e-15);
    // The pod stays round even with a square boom.
    EXPECT_NEAR(default_fuselage_outline(spec, 0.3).row(5).norm(), fuselage_radius_at(spec, 0.3), 1e-12);
    // A zero radius is floored.
    spec.fuselage_radius_m = 0.0;
    spec.boom_start_ratio = 0.0;
    EXPECT_NEAR(default_fuselage_outline(spec, 0.5)(0, 0), 0.0001, 1e-15);
}

TEST(Outlines, TextReadsPointsAndComments) {
    auto m = parse_outline("0 0\n# a remark\n1,0\n1 , 1 # top right\n 0\t1 9 9\r\n0,,0");
    ASSERT_EQ(m.rows(), 5);
    EXPECT_EXACT(m(1, 0), 1.0);
    EXPECT_EXACT(m(2, 1), 1.0);
    EXPECT_EXACT(m(3, 0), 0.0);
    EXPECT_EXACT(m.row(4), m.row(0));
    // A last point within 0.001 of the size is made equal to the first.
    auto near = parse_outline("0 0\n1 0\n0 1\n0.0005 0");
    EXPECT_EXACT(near.row(3), near.row(0));
    // The ideographic space separates fields too.
    EXPECT_EQ(parse_outline("0\u30000\n1 0\n0 1\n0 0").rows(), 4);
}

TEST(Outlines, TextRejectionsNameTheLine) {
    const char* const CROSSES = "形が自分と交差しています(線が交わらない順に点を並べてください)";
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "点が足りません(閉じた形にするには 4 点以上必要です)"},
        {"0 0\n1;0\n", "2 行目「1;0」: x と y の 2 つが要ります"},
        {"0 0\n# c\nab 1\n", "3 行目「ab 1」: 数値として読めません"},
        {"0 0\nnan 1\n", "2 行目: 数値が異常です"},
        {"0 0\n1 inf # big\n", "2 行目: 数値が異常です"},
        {"0 0\n1 0\n0 1\n", "点が足りません(閉じた形にするには 4 点以上必要です)"},
        {"0 0\n1 0\n1 1\n0 1\n", "形が閉じていません(先頭 0, 0 と 末尾 0, 1 を同じにしてください)"},
        {"0.12345 0\n1 0\n1 1\n0.5 12345.6\n", "形が閉じていません(先頭 0.1235, 0 と 末尾 0.5, 1.235e+04 を同じにしてください)"},
        {"0 0\n1 1\n2 2\n0 0\n", "面積がほとんどありません(つぶれた形です)"},
        {"1 1\n1 1\n1 1\n1 1\n", "大きさがありません(すべて同じ点です)"},
        // Finite but beyond any airframe: refused, not lofted into an overflowing mesh.
        {"0 0\n# far\n1e300 0\n0 1\n0 0\n", "3 行目: 数値が異常です"},
        {"0 0\n1 0\n0 -1000.5\n0 0\n", "3 行目: 数値が異常です"},
        {"0 0\n1e100 0\n1e100 1e100\n0 1e100\n0 0\n", "2 行目: 数値が異常です"},
        // Decimal commas ask for the point the box writes: "1,2, 0,5" is no
        // x 1, y 2 with the rest dropped (this trapezoid was stored as the
        // quadrilateral (1, 2) (-1, 3) (-2, 4) (1, 1)), nor a flattened or
        // unreadable shape.
        {"1,2, 0,5\n-1,3, 0,5\n-2,4, -0,5\n1,1, -0,5\n1,2, 0,5\n",
         "1 行目「1,2, 0,5」: 小数点は「.」で書いてください(「,」は x と y の区切りです)"},
        {"0 0\n# c\n0,2 0,2 # typed\n", "3 行目「0,2 0,2 # typed」: 小数点は「.」で書いてください(「,」は x と y の区切りです)"},
        {"0 0\n0,1;0,1\n", "2 行目「0,1;0,1」: 小数点は「.」で書いてください(「,」は x と y の区切りです)"},
        // A decimal comma beside a point: not x 0, y 5 with 0.1 dropped.
        {"0 0\n0,5, 0.1\n", "2 行目「0,5, 0.1」: 小数点は「.」で書いてください(「,」は x と y の区切りです)"},
        {"0 0\n0.5 0,1\n", "2 行目「0.5 0,1」: 小数点は「.」で書いてください(「,」は x と y の区切りです)"},
        // Self-crossing: this figure eight lofted a body of 0.118 m³, its
        // right lobe's 0.155 less its left lobe's 0.039 turned inside out.
        {"0.2 -0.1\n0.2 0.1\n-0.1 -0.05\n-0.1 0.05\n0.2 -0.1\n", CROSSES},
        {"0 0\n1 1\n1 0\n0 1\n0 0.5\n-0.5 0.5\n0 0\n", CROSSES},
    };
    for (const Case& c : cases) EXPECT_EQ(outline_error(c.text), c.message) << c.text;
    EXPECT_EQ(outline_error("0 0\n1 0\n0 1\n0 0\n"), "(accepted)");
    EXPECT_EQ(outline_error("0 0\n1000 0\n0 -1000\n0 0\n"), "(accepted)");
    // Deeply hollowed but simple: a U whose arms are a tenth of its width
    // apart, a thin crescent, and two lobes running the same way round that
    // touch at a point (the lofted ring passes beside it).
    EXPECT_EQ(outline_error("-1 0\n1 0\n1 1\n0.05 1\n0.05 0.1\n-0.05 0.1\n-0.05 1\n-1 1\n-1 0\n"), "(accepted)");
    EXPECT_EQ(outline_error("1 0\n0 1\n-1 0\n0 0.8\n1 0\n"), "(accepted)");
    EXPECT_EQ(outline_error("0 0\n0.2 -0.1\n0.2 0.1\n0 0\n-0.1 0.05\n-0.1 -0.05\n0 0\n"), "(accepted)");
    // Commas between numbers written with a point, or between whole numbers
    // that are x and y alone, still separate: further numbers are ignored.
    EXPECT_EQ(outline_error("0.1,0.2\n-0.1,0.2,0\n-0.1,-0.2 0\n0,0\n0.1,0.2\n"), "(accepted)");
}

TEST(Outlines, FormatReadsBack) {
    AircraftSpec spec;
    auto outline = default_fuselage_outline(spec, 0.2);
    const std::string text = format_outline(outline);
    EXPECT_EQ(text.substr(0, 16), "0.3880, 0.0000\n0");
    EXPECT_EQ(text.back(), '0');
    auto back = parse_outline(text);
    ASSERT_EQ(back.rows(), outline.rows());
    EXPECT_LE((back - outline).cwiseAbs().maxCoeff(), 0.00005);
    Eigen::MatrixX2d tiny(1, 2);
    tiny << -0.00001, 2.0;
    EXPECT_EQ(format_outline(tiny, 4), "0.0000, 2.0000");  // no minus sign on a shown zero
}

TEST(Outlines, ResampleByArcLength) {
    auto open = polygon(22, 0.3, false);
    auto closed = polygon(22, 0.3, true);
    EXPECT_EXACT(resample_closed(open), resample_closed(closed));
    EXPECT_LE((resample_closed(closed) - open).cwiseAbs().maxCoeff(), 1e-12);

    Eigen::MatrixX2d square(4, 2);
    square << 0, 0, 1, 0, 1, 1, 0, 1;
    auto eight = resample_closed(square, 8);
    Eigen::MatrixX2d expected(8, 2);
    expected << 0, 0, 0.5, 0, 1, 0, 1, 0.5, 1, 1, 0.5, 1, 0, 1, 0, 0.5;
    EXPECT_LE((eight - expected).cwiseAbs().maxCoeff(), 1e-15);
    // A repeated point is a zero-length segment that holds nothing.
    Eigen::MatrixX2d repeated(5, 2);
    repeated << 0, 0, 1, 0, 1, 0, 1, 1, 0, 1;
    EXPECT_LE((resample_closed(repeated, 8) - expected).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_EQ(resample_closed(square, 0).rows(), 0);

    Eigen::MatrixX2d two(2, 2);
    two << 0, 0, 1, 1;
    Eigen::MatrixX2d three_closed(3, 2);
    three_closed << 0, 0, 1, 1, 0, 0;
    Eigen::MatrixX2d same(4, 2);
    same.setConstant(0.5);
    EXPECT_EQ(resample_error(two), "点が足りません");
    EXPECT_EQ(resample_error(three_closed), "点が足りません");
    EXPECT_EQ(resample_error(same), "大きさがありません");
}

// ---------------------------------------------------------- ring lofts

TEST(RingLofts, LayoutOfTwoSquareRings) {
    Eigen::MatrixX2d sq(4, 2);
    sq << 1, 0, 0, 1, -1, 0, 0, -1;
    Mesh m = loft_rings({0.0, 1.0}, {sq, sq});
    ASSERT_EQ(m.vertices.rows(), 10);
    EXPECT_EQ(m.quads, (std::vector<Quad>{{0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}}));
    EXPECT_EQ(m.tris, (std::vector<Tri>{{0, 1, 8}, {1, 2, 8}, {2, 3, 8}, {3, 0, 8}, {5, 4, 9}, {6, 5, 9}, {7, 6, 9}, {4, 7, 9}}));
    EXPECT_TRUE(checks::closed_and_consistent(m));
    // Counter-clockwise rings with rising z face into the body.
    EXPECT_NEAR(checks::enclosed_volume(m), -2.0, 1e-15);
    EXPECT_NEAR(signed_volume(m), -2.0, 1e-15);
    orient_outward(m);
    EXPECT_TRUE(checks::closed_and_consistent(m));
    EXPECT_NEAR(checks::enclosed_volume(m), 2.0, 1e-15);
    EXPECT_EQ(m.quads[0], (Quad{0, 1, 5, 4}));

    // The cap centre is the mean of the ring's points.
    Eigen::MatrixX2d skew(3, 2);
    skew << 0, 0, 3, 0, 0, 3;
    Mesh s = loft_rings({0.0}, {skew});
    EXPECT_EQ(s.vertices.rows(), 5);
    EXPECT_TRUE(s.quads.empty());
    EXPECT_EXACT(Vector3d(s.vertices.row(3)), Vector3d(1, 1, 0));
    EXPECT_THROW(loft_rings({0.0, 1.0}, {sq}), InvalidValue);
    EXPECT_THROW(loft_rings({0.0, 1.0}, {sq, skew}), InvalidValue);
    EXPECT_THROW(loft_rings({}, {}), InvalidValue);
}

TEST(RingLofts, BodiesOfRevolution) {
    Mesh m = revolution_z({0.0, 1.0}, {1.0, 1.0});
    EXPECT_TRUE(Vector3d(m.vertices.row(0)).isApprox(Vector3d(1, 0, 0)));
    EXPECT_NEAR(m.vertices(5, 0), 0.0, 1e-15);
    EXPECT_NEAR(m.vertices(5, 1), 1.0, 1e-15);
    EXPECT_NEAR(revolution_z({0.0, 1.0}, {1.0, 1.0}, 20, 0.5).vertices(5, 1), 0.5, 1e-15);
    Mesh moved = revolution_z({0.0, 1.0}, {1.0, 1.0}, 20, 1.0, Eigen::Vector2d(0.2, -0.1));
    EXPECT_LE((moved.vertices.col(0).array() - m.vertices.col(0).array() - 0.2).abs().maxCoeff(), 1e-15);
    EXPECT_LE((moved.vertices.col(1).array() - m.vertices.col(1).array() + 0.1).abs().maxCoeff(), 1e-15);
    EXPECT_TRUE(checks::closed_and_consistent(m));
    // A cylinder of 20 sides: the prism's volume, counted negative (inward).
    Mesh cyl = revolution_z({0.0, 0.5, 2.0}, {0.3, 0.3, 0.3});
    EXPECT_NEAR(checks::enclosed_volume(cyl), -polygon_prism(20, 0.3, 2.0), 1e-12);
    // A pointed end: its ring collapses onto the cap centre.
    Mesh cone = revolution_z({0.0, 1.0}, {0.0, 1.0}, 64);
    EXPECT_TRUE(checks::closed_and_consistent(cone));
    EXPECT_NEAR(-checks::enclosed_volume(cone), polygon_prism(64, 1.0, 1.0) / 3.0, 1e-12);
}

// ------------------------------------------------ fuselage, boom, canopy

TEST(Fuselage, DefaultBodies) {
    AircraftSpec spec;
    Mesh body = build_fuselage(spec);
    EXPECT_EQ(body.vertices.rows(), 200);
    EXPECT_EQ(body.quads.size(), 176u);
    EXPECT_EQ(body.tris.size(), 44u);
    EXPECT_TRUE(checks::closed_and_consistent(body));
    EXPECT_GT(checks::enclosed_volume(body), 0.0);
    // Ring 4 (t = 0.34) is a circle of the full radius around the spine.
    auto r4 = ring(body, 4, 22);
    auto [dx, dy] = spec.spine_offset_at(0.34);
    EXPECT_NEAR((r4.row(0) - Eigen::RowVector3d(dx, dy, r4(0, 2))).norm(), 0.4, 1e-12);
    EXPECT_NEAR(r4(0, 2), spec.nose_z() + 0.34 * 7.8, 1e-12);

    AircraftSpec glider = glider_airframe();
    Mesh pod = build_fuselage(glider);
    EXPECT_EQ(pod.vertices.rows(), 288);
    EXPECT_EQ(pod.quads.size(), 264u);
    EXPECT_TRUE(checks::closed_and_consistent(pod));
    EXPECT_GT(checks::enclosed_volume(pod), 0.0);
    auto last = ring(pod, 12, 22);
    auto [lx, ly] = glider.spine_offset_at(0.6);
    EXPECT_NEAR(std::hypot(last(3, 0) - lx, last(3, 1) - ly), 0.0168, 1e-12);
    EXPECT_NEAR(last(0, 2), glider.nose_z() + 0.6 * 7.8, 1e-12);
    glider.boom_shape = "square";
    auto square_end = ring(build_fuselage(glider), 12, 22);
    EXPECT_NEAR(square_end(0, 0) - lx, 0.0168, 1e-12);
    EXPECT_NEAR(square_end(0, 1) - ly, 0.0, 1e-12);
    EXPECT_NEAR(square_end(11, 0) - lx, -0.0168, 1e-12);
}

TEST(Fuselage, SectionTable) {
    // Outlines entered either way round give the same body, facing outward.
    auto body_of = [](bool clockwise) {
        AircraftSpec spec;
        auto outline = [&](int n, double r) {
            Eigen::MatrixX2d m = polygon(n, r, true);
            return clockwise ? Eigen::MatrixX2d(m.colwise().reverse()) : m;
        };
        spec.set_fuselage_stations({{0.0, outline(8, 0.05)}, {0.5, outline(12, 0.3)}, {1.0, outline(8, 0.05)}});
        return build_fuselage(spec);
    };
    const Mesh ccw = body_of(false);
    const Mesh cw = body_of(true);
    EXPECT_EQ(ccw.vertices.rows(), 22 * 3 + 2);
    EXPECT_EQ(ccw.quads.size(), 22u * 2);
    for (const Mesh* body : {&ccw, &cw}) {
        EXPECT_TRUE(checks::closed_and_consistent(*body));
        EXPECT_GT(checks::enclosed_volume(*body), 0.0);
    }
    EXPECT_NEAR(checks::enclosed_volume(cw), checks::enclosed_volume(ccw), 1e-12);

    // An unusable outline is replaced by the default circle at its station.
    AircraftSpec spec;
    Eigen::MatrixX2d same(3, 2);
    same.setConstant(0.1);
    spec.set_fuselage_stations({{0.0, polygon(8, 0.05, true)}, {0.4, same}, {1.0, polygon(8, 0.05, true)}});
    Mesh body = build_fuselage(spec);
    auto replaced = ring(body, 1, 22);
    auto [dx, dy] = spec.spine_offset_at(0.4);
    EXPECT_NEAR(std::hypot(replaced(7, 0) - dx, replaced(7, 1) - dy), fuselage_radius_at(spec, 0.4), 1e-12);
    EXPECT_TRUE(checks::closed_and_consistent(body));
}

// A straight tube of equal circles is the prism over the 22-gon, whichever
// point the middle outline starts from and whichever way round it runs.
TEST(Fuselage, SectionsFromAnyFirstPointAndSenseLoftWithoutTwisting) {
    auto circle = [](double start, double turn) {
        Eigen::MatrixX2d m(45, 2);
        for (int k = 0; k <= 44; ++k) {
            const double a = start + turn * 2 * kPi * k / 44;
            m.row(k) << 0.3 * std::cos(a), 0.3 * std::sin(a);
        }
        return m;
    };
    // The middle outline starts on points of the resampled circle (every
    // 2 pi / 22 from +X), running counter-clockwise or clockwise.
    const double step = 2 * kPi / 22;
    for (const auto& [start, turn] : {std::pair{0.0, 1.0}, {5 * step, 1.0}, {kPi, 1.0}, {0.0, -1.0}, {-7 * step, -1.0}}) {
        SCOPED_TRACE(::testing::Message() << "start " << start << " turn " << turn);
        AircraftSpec spec;
        spec.set_fuselage_spine_stations({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
        spec.set_fuselage_stations({{0.0, circle(0, 1)}, {0.5, circle(start, turn)}, {1.0, circle(0, 1)}});
        const Mesh body = build_fuselage(spec);
        EXPECT_TRUE(checks::closed_and_consistent(body));
        // The table keeps coordinates to 10 micrometres.
        EXPECT_NEAR(checks::enclosed_volume(body), polygon_prism(22, 0.3, spec.fuselage_len_m), 1e-4);
        // Every skin edge from one ring to the next runs straight along the tube.
        for (const Quad& q : body.quads) {
            for (int i = 0; i < 4; ++i) {
                const Vector3d a = body.vertices.row(q[i]), b = body.vertices.row(q[(i + 1) % 4]);
                if (std::abs(b.z() - a.z()) > 1e-9) {
                    EXPECT_LT((b - a).head<2>().norm(), 1e-4);
                }
            }
        }
    }
}

TEST(Fuselage, SeedingTheSectionTable) {
    AircraftSpec spec;
    auto rows = seed_fuselage_stations(spec);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EXACT(rows[4].t, 0.34);
    EXPECT_EQ(rows[4].outline.rows(), 23);
    EXPECT_NE(spec.fuselage_json, "");
    const std::string stored = spec.fuselage_json;
    EXPECT_EQ(seed_fuselage_stations(spec, 5).size(), 9u);  // an existing table is returned unchanged
    EXPECT_EQ(spec.fuselage_json, stored);

    AircraftSpec five;
    auto fifths = seed_fuselage_stations(five, 5);
    ASSERT_EQ(fifths.size(), 5u);
    EXPECT_EXACT(fifths[1].t, 0.25);
    AircraftSpec one;
    EXPECT_TRUE(seed_fuselage_stations(one, 1).empty());
    EXPECT_EQ(one.fuselage_json, "");

    AircraftSpec pod = glider_airframe();
    auto pod_rows = seed_fuselage_stations(pod);
    EXPECT_NEAR(pod_rows.back().t, 0.6, 1e-15);
    EXPECT_EQ(build_fuselage(pod).quads.size(), 22u * 8);
}

// A stored section table that is no table at all (cut short, a JSON object,
// a number, a NaN) is damage the stores report: the seeding keeps the text as
// it is stored (it was laid over with the default sections, and gone at the
// next save without a word) and gives the default sections as they would be
// stored; the body is the default one, and the damage is said in the stores'
// words.
TEST(Fuselage, SeedingKeepsATableTextThatIsNoTable) {
    AircraftSpec blank = glider_airframe();
    const std::vector<FuselageSection> defaults = seed_fuselage_stations(blank);
    ASSERT_EQ(defaults.size(), FUSELAGE_T.size());
    for (const std::string text : {"[[0.0, [[0.1, 0.0], [0.0, 0.1], [-0.1, 0.0]]], [1.0, [[0.1",
                                   "{\"sections\": [[0.0, []]]}", "42", "NaN", "\"[[0.0, []]]\""}) {
        SCOPED_TRACE(text);
        AircraftSpec spec = glider_airframe();
        spec.fuselage_json = text;
        const std::vector<FuselageSection> rows = seed_fuselage_stations(spec, std::nullopt);
        EXPECT_EQ(spec.fuselage_json, text);
        ASSERT_EQ(rows.size(), defaults.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i].t, defaults[i].t, 1e-12);
            EXPECT_TRUE(rows[i].outline.isApprox(defaults[i].outline, 1e-12)) << i;
        }
        EXPECT_EQ(seed_fuselage_stations(spec, 5).size(), 5u);
        EXPECT_EQ(seeded_fuselage_stations(spec).size(), defaults.size());
        EXPECT_EQ(spec.fuselage_json, text);
        EXPECT_EQ(fuselage_table_problems(spec),
                  std::vector<std::string>{"機体諸元の fuselage_json の値が使えません（表として読めません）"});
        const Mesh body = build_fuselage(spec);
        EXPECT_TRUE(checks::closed_and_consistent(body));
        EXPECT_NEAR(checks::enclosed_volume(body), checks::enclosed_volume(build_fuselage(glider_airframe())), 1e-12);
    }
}

// Rows of a table that are no section (a t that is no number, an object in
// place of a row, a point with NaN, too few points) are kept by the seeding
// and said, each by its number; a section drawn at negative coordinates is
// a section like any other.
TEST(Fuselage, RowsThatAreNoSectionAreKeptAndSaidByNumber) {
    const std::string ring = "[[0.1,0.0],[0.0,0.1],[-0.1,0.0],[0.0,-0.1],[0.1,0.0]]";
    const std::string below = "[[-0.1,-0.3],[0.1,-0.3],[0.1,-0.1],[-0.1,-0.1],[-0.1,-0.3]]";
    const std::string table = "[[0.0," + ring + "],{\"t\":0.2},[0.3,[[NaN,0.0],[0.0,0.1],[-0.1,0.0],[0.1,0.0]]],"
                              "[\"x\"," + ring + "],[0.5,[[0.1,0.0],[0.0,0.1]]],[0.7," + below + "]]";
    AircraftSpec spec;
    spec.fuselage_json = table;
    const std::vector<FuselageSection> rows = seed_fuselage_stations(spec);
    // Two usable sections: the table stands as stored.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(spec.fuselage_json, table);
    EXPECT_NEAR(rows[1].outline(0, 1), -0.3, 1e-12);
    const std::vector<std::string> said = fuselage_table_problems(spec);
    ASSERT_EQ(said.size(), 4u);
    for (std::size_t i = 0; i < said.size(); ++i) {
        EXPECT_EQ(said[i], "機体諸元の fuselage_json の値が使えません（断面の表の行 " + std::to_string(i + 2) +
                               " が断面として読めません）");
    }
}

TEST(Fuselage, BoomBeyondTheTailEndEndsAtTheTail) {
    AircraftSpec spec = glider_airframe();
    spec.boom_start_ratio = 1.5;
    Mesh body = build_fuselage(spec);
    EXPECT_EQ(body.quads.size(), 22u * 12);
    EXPECT_NEAR(body.vertices.col(2).maxCoeff(), spec.tail_z(), 1e-12);
    EXPECT_GT(checks::enclosed_volume(body), 0.0);
    EXPECT_NEAR(seed_fuselage_stations(spec).back().t, 1.0, 1e-15);
}

TEST(Fuselage, TailBoom) {
    AircraftSpec spec = glider_airframe();
    BoomAxis axis = boom_axis(spec);
    EXPECT_NEAR(axis.z_front, 0.0375, 1e-12);
    EXPECT_NEAR(axis.z_rear, 4.524, 1e-12);
    EXPECT_EXACT(axis.y, 0.13);
    Mesh boom = build_tail_boom(spec);
    EXPECT_EQ(boom.vertices.rows(), 134);
    EXPECT_EQ(boom.quads.size(), 110u);
    EXPECT_EQ(boom.tris.size(), 44u);
    EXPECT_TRUE(checks::closed_and_consistent(boom));
    EXPECT_GT(checks::enclosed_volume(boom), 0.0);
    // It narrows to 82 % at the tail.
    EXPECT_NEAR(boom.vertices(5 * 22, 0), 0.82 * 0.048, 1e-15);
    EXPECT_NEAR(boom.vertices(5 * 22, 1), 0.13, 1e-15);

    spec.boom_shape = "square";
    Mesh square = build_tail_boom(spec, 8);
    const double r = 0.048;
    Eigen::MatrixX2d expected(8, 2);
    expected << r, 0, r, r, 0, r, -r, r, -r, 0, -r, -r, 0, -r, r, -r;
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(square.vertices(k, 0), expected(k, 0), 1e-15);
        EXPECT_NEAR(square.vertices(k, 1) - 0.13, expected(k, 1), 1e-15);
    }
    EXPECT_GT(checks::enclosed_volume(square), 0.0);
}

TEST(Fuselage, Canopy) {
    AircraftSpec spec;
    Mesh canopy = build_canopy(spec);
    EXPECT_EQ(canopy.vertices.rows(), 146);
    EXPECT_EQ(canopy.quads.size(), 128u);
    EXPECT_EQ(canopy.tris.size(), 32u);
    EXPECT_TRUE(checks::closed_and_consistent(canopy));
    EXPECT_GT(checks::enclosed_volume(canopy), 0.0);
    const Vector3d centre = canopy.vertices.row(144).transpose();
    EXPECT_NEAR(canopy.vertices(0, 0) - centre.x(), 0.103719 * 0.4, 1e-7);
    EXPECT_NEAR(canopy.vertices(4 * 16, 0) - centre.x(), 0.288, 1e-12);
    EXPECT_NEAR(canopy.vertices(4 * 16 + 4, 1) - centre.y(), 0.85 * 0.288, 1e-12);
    EXPECT_NEAR(centre.y(), spec.spine_offset_at(0.235).second + 0.52 * 0.4, 1e-12);
    EXPECT_NEAR(centre.z(), spec.nose_z() + 0.13 * 7.8, 1e-12);
}

TEST(Fuselage, ZeroLengthCollapsesWithoutFailing) {
    AircraftSpec spec;
    spec.fuselage_len_m = 0.0;
    Mesh body = build_fuselage(spec);
    EXPECT_EQ(body.quads.size(), 176u);
    EXPECT_TRUE(body.vertices.allFinite());
    EXPECT_NEAR(body.vertices.col(2).maxCoeff() - body.vertices.col(2).minCoeff(), 0.0, 1e-15);
    Mesh canopy = build_canopy(spec);
    EXPECT_EQ(canopy.quads.size(), 128u);
    EXPECT_TRUE(canopy.vertices.allFinite());
}

// Every fuselage radius the airframe takes builds a body. The least, a
// millimetre, and the largest give the default body scaled across: its
// enclosed volume goes with the square of the radius. The radii it refuses
// below that include those that built none (a denormal and 1e-12 m leave the
// nose section no perimeter); before, a stored radius of 1e-320 was taken and
// the aircraft view kept the previous shape.
TEST(Fuselage, EveryRadiusTheAirframeTakesBuildsABody) {
    const AircraftSpec standard;
    const double volume = checks::enclosed_volume(build_fuselage(standard));
    for (double radius : {LEAST_FUSELAGE_RADIUS_M, 0.06, 1000.0}) {
        SCOPED_TRACE(radius);
        EXPECT_FALSE(field_problem("fuselage_radius_m", radius).has_value());
        AircraftSpec spec;
        spec.fuselage_radius_m = radius;
        const Mesh body = build_fuselage(spec);
        EXPECT_TRUE(checks::closed_and_consistent(body));
        const double scale = radius / standard.fuselage_radius_m;
        EXPECT_NEAR(checks::enclosed_volume(body) / volume, scale * scale, 1e-9 * scale * scale);
    }
    for (double radius : {1e-320, 1e-12}) {
        SCOPED_TRACE(radius);
        EXPECT_TRUE(field_problem("fuselage_radius_m", radius).has_value());
        AircraftSpec spec;
        spec.fuselage_radius_m = radius;
        EXPECT_THROW(build_fuselage(spec), OutlineError);
    }
    EXPECT_TRUE(field_problem("fuselage_radius_m", 0.99 * LEAST_FUSELAGE_RADIUS_M).has_value());
}
