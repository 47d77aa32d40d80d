// The T-spline IGA reader: Bernstein basis and rational evaluation against
// closed forms, a B-spline patch against de Boor's recursion, a rational
// cylinder, the container and row rules, and one row per fault message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "aircraft/tspline.h"
#include "aircraft/tspline_fixture.h"
#include "support/pipe_writer.h"
#include "support/test_support.h"

namespace {

using namespace halvane::tspline;
namespace fx = halvane::tspline::fixture;
using halvane::testing::error_message;

std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The smallest valid surface: three half-edges of one triangle carrying the
// vertices 10, 11, 12.
const std::string SMALL_TEXT =
    "#TS0200\n"
    "degree 3\n"
    "l 1 2 -1 10 0 0 0\n"
    "l 2 0 -1 11 0 0 0\n"
    "l 0 1 -1 12 0 0 0\n"
    "v 0\n0g 0 0 0 1\n"
    "v 1\n0g 1 0 0 1\n"
    "v 2\n0g 0 1 0 1\n"
    "f 1\n";
const std::vector<std::array<double, 4>> SMALL_POINTS = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};

std::vector<std::pair<std::string, std::string>> small_blocks(const std::string& text = SMALL_TEXT) {
    return {{"IGAFILE", "x\n"},
            {"SRFTYPE", "tspline-g0\n"},
            {"TSM----", text},
            {"PT3DW--", fx::binary_block(fx::points_payload(SMALL_POINTS))}};
}

std::string small_file(const std::string& text = SMALL_TEXT) { return fx::container(small_blocks(text)); }

std::string parse_error(const std::string& bytes) {
    return error_message<IgaFormatError>([&] { parse_iga(bytes, "t.iga"); });
}

// --------------------------------------------------------------- records

TEST(TSplineBernstein, ValuesPartitionOfUnityAndSymmetry) {
    using V = std::vector<double>;
    EXPECT_EXACT(BezierElement::bernstein(3, 0.5), (V{0.25, 0.5, 0.25}));
    EXPECT_EXACT(BezierElement::bernstein(4, 0.0), (V{1, 0, 0, 0}));
    EXPECT_EXACT(BezierElement::bernstein(4, 1.0), (V{0, 0, 0, 1}));
    EXPECT_EXACT(BezierElement::bernstein(1, 0.0), (V{1.0}));
    EXPECT_EXACT(BezierElement::bernstein(1, 1.0), (V{1.0}));
    EXPECT_TRUE(BezierElement::bernstein(0, 0.3).empty());
    EXPECT_EXACT(BezierElement::bernstein(2, 2.0), (V{-1.0, 2.0}));
    for (int order = 1; order <= 32; ++order) {
        for (double t : {-0.5, 0.0, 0.13, 0.5, 0.77, 1.0, 1.25}) {
            const V b = BezierElement::bernstein(order, t);
            const V mirror = BezierElement::bernstein(order, 1.0 - t);
            double sum = 0.0;
            for (int i = 0; i < order; ++i) {
                sum += b[i];
                EXPECT_NEAR(b[i], mirror[order - 1 - i], 1e-12 * (1 + std::abs(b[i]))) << order << " " << t << " " << i;
            }
            EXPECT_NEAR(sum, 1.0, 1e-13 * std::pow(std::abs(t) + std::abs(1 - t), order));
        }
    }
}

TEST(TSplineEvaluate, BlendsWeightedCoordinatesAndRefusesVanishingWeights) {
    // Two pieces: sums x = 1, w = 1.5 at s = 0.5.
    BezierElement two{{BezierPiece{2, 1, {0, 0, 0, 1}, {1, 0}}, BezierPiece{2, 1, {2, 0, 0, 2}, {0, 1}}}};
    auto p = two.evaluate(0.5, 0.9);
    EXPECT_NEAR(p[0], 2.0 / 3.0, 1e-15);
    EXPECT_EXACT(p[1], 0.0);
    // One constant piece gives its point over its weight, whatever the coefficient.
    BezierElement one{{BezierPiece{1, 1, {3, 6, 9, 3}, {0.25}}}};
    EXPECT_EXACT(one.evaluate(0.3, 0.7), (Point3{1, 2, 3}));
    const std::string zero = "Bézier パッチの有理重みがゼロです";
    EXPECT_EQ(error_message<IgaFormatError>([] { BezierElement{}.evaluate(0.5, 0.5); }), zero);
    BezierElement weightless{{BezierPiece{2, 1, {1, 0, 0, 0}, {1, 1}}}};
    EXPECT_EQ(error_message<IgaFormatError>([&] { weightless.evaluate(0.5, 0.5); }), zero);
    BezierElement edge{{BezierPiece{1, 1, {1, 0, 0, 1e-12}, {1.0}}}};
    EXPECT_NO_THROW(edge.evaluate(0, 0));   // exactly 1e-12 is accepted
}

// Finite pieces whose blend leaves the doubles: a point that the window
// would draw at infinity, or a NaN, is refused like a vanishing weight.
TEST(TSplineEvaluate, RefusesAPointBeyondEveryFiniteNumber) {
    const std::string far = "Bézier パッチの点が有限ではありません";
    const BezierElement cases[] = {
        // x / w = 1e300 / 1e-11
        BezierElement{{BezierPiece{1, 1, {1e300, 0, 0, 1e-11}, {1.0}}}},
        // the x sum 2 * 1e308 overflows, w = 4
        BezierElement{{BezierPiece{2, 1, {0, 1e308, 0, 1}, {4, 4}}}},
        // +inf and -inf in the x sum give NaN
        BezierElement{{BezierPiece{1, 1, {1e308, 0, 0, 1}, {4}}, BezierPiece{1, 1, {-1e308, 0, 0, 1}, {4}}}},
    };
    for (const BezierElement& element : cases) {
        EXPECT_EQ(error_message<IgaFormatError>([&] { element.evaluate(0.5, 0.5); }), far);
    }
    // Large but finite coordinates stay a point.
    BezierElement large{{BezierPiece{1, 1, {1e300, -1e300, 0, 1}, {1.0}}}};
    EXPECT_NEAR(large.evaluate(0.5, 0.5)[0] / 1e300, 1.0, 1e-15);
}

TEST(TSplineSurface, PointsAndBoundsUsePositions) {
    TSSurface s;
    s.control_points.insert_or_assign(3, ControlPoint{3, {0, 10, -2}, 2.0});   // at (0, 5, -1)
    s.control_points.insert_or_assign(1, ControlPoint{1, {2, -3, 4}, 1.0});
    s.control_points.insert_or_assign(2, ControlPoint{2, {0.5, 0.5, 0.5}, 0.5});
    const auto pts = s.points();
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0].vertex, 3);   // insertion order
    EXPECT_EQ(pts[2].vertex, 2);
    const auto [lo, hi] = s.bounds();
    EXPECT_EXACT(lo, (Point3{0, -3, -1}));
    EXPECT_EXACT(hi, (Point3{2, 5, 4}));
}

// ----------------------------------------------------- surfaces from files

// Cubic B-spline basis of the knots 0,0,0,0,1,2,2,2,2 by de Boor's recursion.
double de_boor_basis(int i, int p, double u, const std::vector<double>& knots) {
    if (p == 0) {
        const bool last = u == knots.back() && knots[i + 1] == knots.back() && knots[i] < knots[i + 1];
        return ((knots[i] <= u && u < knots[i + 1]) || last) ? 1.0 : 0.0;
    }
    double value = 0.0;
    const double d1 = knots[i + p] - knots[i];
    const double d2 = knots[i + p + 1] - knots[i + 1];
    if (d1 > 0) value += (u - knots[i]) / d1 * de_boor_basis(i, p - 1, u, knots);
    if (d2 > 0) value += (knots[i + p + 1] - u) / d2 * de_boor_basis(i + 1, p - 1, u, knots);
    return value;
}

TEST(TSplineLoad, BicubicBSplinePatchMatchesDeBoor) {
    const fx::SurfaceFile file = fx::bicubic_patch();
    const TSSurface surface = parse_iga(file.bytes(), "patch.iga");
    ASSERT_EQ(surface.bezier_elements.size(), 4u);
    EXPECT_TRUE(surface.has_bezier_extraction);
    EXPECT_EQ(surface.faces.size(), 16u);
    EXPECT_EQ(surface.edges.size(), 40u);
    const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    double worst = 0.0;
    for (int et = 0; et < 2; ++et) {
        for (int es = 0; es < 2; ++es) {
            const BezierElement& element = surface.bezier_elements[static_cast<size_t>(et * 2 + es)];
            for (int i = 0; i <= 5; ++i) {
                for (int j = 0; j <= 14; ++j) {
                    for (auto [s, t] : {std::pair{i / 5.0, j / 14.0}, std::pair{j / 14.0, i / 5.0}}) {
                        const Point3 got = element.evaluate(s, t);
                        Point3 want{0, 0, 0};
                        for (int r = 0; r < 5; ++r) {
                            for (int c = 0; c < 5; ++c) {
                                const double n = de_boor_basis(c, 3, es + s, knots) * de_boor_basis(r, 3, et + t, knots);
                                const auto& p = file.points[static_cast<size_t>(r * 5 + c)].second;
                                for (int k = 0; k < 3; ++k) want[k] += n * p[k];
                            }
                        }
                        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - want[k]));
                    }
                }
            }
        }
    }
    EXPECT_LT(worst, 1e-12);
}

TEST(TSplineLoad, RationalQuarterCylinderLiesOnTheUnitCircle) {
    const fx::SurfaceFile file = fx::quarter_cylinder();
    const TSSurface surface = parse_iga(file.bytes(), "cylinder.iga");
    ASSERT_EQ(surface.bezier_elements.size(), 1u);
    const BezierElement& element = surface.bezier_elements[0];
    for (int i = 0; i <= 20; ++i) {
        for (int j = 0; j <= 4; ++j) {
            const Point3 p = element.evaluate(i / 20.0, j / 4.0);
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12);
            EXPECT_NEAR(p[2], j / 4.0, 1e-12);
        }
    }
    // The corner control points' positions are the surface corners.
    const auto& cp = surface.control_points;
    EXPECT_EXACT(element.evaluate(0, 0), cp.at(0).position());
    EXPECT_EXACT(element.evaluate(1, 0), cp.at(2).position());
    EXPECT_EXACT(element.evaluate(0, 1), cp.at(3).position());
    EXPECT_EXACT(element.evaluate(1, 1), cp.at(5).position());
    // The middle control point sits at (1, 1) and the bounds include it.
    EXPECT_NEAR(cp.at(1).position()[0], 1.0, 1e-15);
    EXPECT_NEAR(surface.bounds().second[1], 1.0, 1e-15);
}

TEST(TSplineLoad, SmallestFileAndItsVariants) {
    const TSSurface s = parse_iga(small_file(), "dir/body.iga");
    EXPECT_EQ(s.source, std::filesystem::path("dir/body.iga"));
    EXPECT_EQ(s.degree, 3);
    ASSERT_EQ(s.links.size(), 3u);
    EXPECT_EQ(s.links[0], (Link{1, 2, -1, 10, 0, 0, 0}));
    std::vector<long long> keys;
    for (const auto& p : s.points()) keys.push_back(p.vertex);
    EXPECT_EQ(keys, (std::vector<long long>{10, 11, 12}));
    EXPECT_EQ(s.faces, (std::vector<std::vector<long long>>{{11, 12, 10}}));
    EXPECT_EQ(s.edges, (std::vector<std::pair<long long, long long>>{{10, 11}, {10, 12}, {11, 12}}));
    EXPECT_TRUE(s.bezier_elements.empty());
    EXPECT_FALSE(s.has_bezier_extraction);

    EXPECT_EQ(parse_iga(small_file(replace_once(SMALL_TEXT, "f 1", "f 0")), "a").faces,
              (std::vector<std::vector<long long>>{{10, 11, 12}}));
    const TSSurface no_faces = parse_iga(small_file(replace_once(SMALL_TEXT, "f 1\n", "")), "a");
    EXPECT_TRUE(no_faces.faces.empty());
    EXPECT_EQ(no_faces.edges, s.edges);
    // Line ends and white space of every kind; text before #TS0200; unknown rows.
    std::string crlf;
    for (char c : SMALL_TEXT) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse_iga(small_file(crlf), "a").faces, s.faces);
    std::string unicode = replace_once(SMALL_TEXT, "degree 3\n", "degree\u30003\u2028x y\u0085");
    unicode = replace_once(unicode, "f 1\n", "f\u00A01 9 9\x1C");
    EXPECT_EQ(parse_iga(small_file("junk\n" + unicode + "zz 1 2\n"), "a").faces, s.faces);
    // EXTRACT alone marks extraction data without elements.
    auto blocks = small_blocks();
    blocks.emplace_back("EXTRACT", "");
    const TSSurface marked = parse_iga(fx::container(blocks), "a");
    EXPECT_TRUE(marked.has_bezier_extraction);
    EXPECT_TRUE(marked.bezier_elements.empty());
    // Repeated tags: the last wins; bytes before the first block are ignored.
    blocks = small_blocks();
    blocks.insert(blocks.begin(), {"SRFTYPE", "other"});
    blocks.emplace_back("ZZZ-123", "anything");
    std::string bytes = fx::container(blocks);
    bytes.insert(9, "preamble bytes\n");
    EXPECT_NO_THROW(parse_iga(bytes, "a"));
}

TEST(TSplineLoad, FaceLoopsAreWalkedFromTheNamedHalfEdge) {
    // Two triangles; later faces name half-edges of loops already walked.
    fx::SurfaceFile file;
    file.points = {{0, {0, 0, 0, 1}}, {1, {1, 0, 0, 1}}, {2, {1, 1, 0, 1}}, {3, {0, 1, 0, 1}}};
    file.faces = {{0, 1, 2}, {0, 2, 3}};
    std::string text = file.ts0200() + "f 2\nf 4\nf 0\n";
    auto blocks = file.blocks();
    blocks[2].second = text;
    const TSSurface s = parse_iga(fx::container(blocks), "a");
    EXPECT_EQ(s.faces, (std::vector<std::vector<long long>>{{0, 1, 2}, {0, 2, 3}, {2, 0, 1}, {2, 3, 0}, {0, 1, 2}}));
    EXPECT_EQ(s.edges, (std::vector<std::pair<long long, long long>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}}));

    // 0 -> 1 -> 2 -> 1 never returns to 0; from 1 it closes after two.
    const std::vector<Link> links = {{1, 0, 0, 5, 0, 0, 0}, {2, 0, 0, 6, 0, 0, 0}, {1, 0, 0, 7, 0, 0, 0}};
    for (long long first : {0, 1}) {
        EXPECT_EQ(error_message<IgaFormatError>([&] { face_cycle(first, links); }), "閉じた T-mesh 面ループではありません");
    }
    EXPECT_EQ(error_message<IgaFormatError>([&] { face_cycle(3, links); }), "面が存在しない half-edge を参照しています");
    const std::vector<Link> triangle = {{1, 0, 0, 5, 0, 0, 0}, {2, 0, 0, 6, 0, 0, 0}, {0, 0, 0, 7, 0, 0, 0}};
    EXPECT_EQ(face_cycle(2, triangle), (std::vector<long long>{2, 0, 1}));
}

// ------------------------------------------------------------ container

TEST(TSplineContainer, BlocksAndBinaryFraming) {
    // Header faults.
    EXPECT_EQ(parse_error(""), "Autodesk #TSS0001 IGA/T-Spline ファイルではありません");
    EXPECT_EQ(parse_error("#TSS0001\r\n"), "Autodesk #TSS0001 IGA/T-Spline ファイルではありません");
    EXPECT_EQ(parse_error("#TSS0001\n"), "必要なブロックがありません: IGAFILE, PT3DW--, SRFTYPE, TSM----");
    EXPECT_EQ(parse_error("#TSS0001\nBLOCK:\ntsm----\n"), "BLOCK ヘッダが壊れています（byte 0x9）");
    EXPECT_EQ(parse_error("#TSS0001\n" + std::string(4096 - 9, 'x') + "BLOCK:\nTSM---\n"),
              "BLOCK ヘッダが壊れています（byte 0x1000）");
    // A broken header anywhere wins over missing blocks; a cut header too.
    EXPECT_EQ(parse_error(small_file() + "BLOCK:\nAB"), "BLOCK ヘッダが壊れています（byte 0x" + [] {
                  char b[32];
                  auto r = std::to_chars(b, b + 32, small_file().size(), 16);
                  return std::string(b, r.ptr);
              }() + "）");
    // Two SRFTYPE blocks: the last one counts; further text after the name passes.
    auto blocks = small_blocks();
    blocks.emplace_back("SRFTYPE", "tspline-g0-extended");
    EXPECT_NO_THROW(parse_iga(fx::container(blocks), "a"));
    blocks.emplace_back("SRFTYPE", "nurbs");
    EXPECT_EQ(parse_error(fx::container(blocks)), "このビューアは tspline-g0 のみ対応しています");

    // Binary framing.
    EXPECT_EQ(binary_block_of(fx::binary_block("", false), "VECDICT").size(), 0u);
    EXPECT_EQ(binary_block_of(fx::binary_block("", true), "VECDICT").size(), 0u);
    EXPECT_EQ(error_message<IgaFormatError>([] { binary_block_of(fx::binary_block("") + "\n", "VECDICT"); }),
              "VECDICT ブロックの長さが壊れています");
    EXPECT_EQ(error_message<IgaFormatError>([] { binary_block_of(std::string(23, '\0'), "PT3DW--"); }),
              "PT3DW-- ブロックが短すぎます");
    std::string huge = fx::binary_block("", false);
    for (int k = 8; k < 16; ++k) huge[k] = '\xFF';   // length 2^64 - 1
    EXPECT_EQ(error_message<IgaFormatError>([&] { binary_block_of(huge, "SHAPE--"); }), "SHAPE-- ブロックの長さが壊れています");
    std::string mirrored = fx::binary_block("abcdefgh", false);
    mirrored[16 + 8] = 9;
    EXPECT_EQ(error_message<IgaFormatError>([&] { binary_block_of(mirrored, "VECDICT"); }),
              "VECDICT ブロックの長さが壊れています");
    EXPECT_EQ(error_message<IgaFormatError>([] { unpack_pieces(fx::binary_block(std::string(20, '\0'))); }),
              "2DPIECE ブロックの要素サイズが不正です");
    // The marker inside a binary payload splits the block there.
    blocks = small_blocks();
    blocks[3].second = fx::binary_block(fx::points_payload(SMALL_POINTS) + "BLOCK:\nbad");
    std::string with_marker = fx::container(blocks);
    EXPECT_EQ(parse_error(with_marker),
              "BLOCK ヘッダが壊れています（byte 0x" + [&] {
                  char b[32];
                  auto r = std::to_chars(b, b + 32, with_marker.rfind("BLOCK:\nbad"), 16);
                  return std::string(b, r.ptr);
              }() + "）");
    EXPECT_EQ(prefixed_rows("#TS0200\nl 1 2\nx l\n  l  3 \n", "l"),
              (std::vector<std::vector<std::string>>{{"l", "1", "2"}, {"l", "3"}}));
}

// The four extraction blocks around the small file's control points.
std::string extraction_file(const std::vector<double>& values, const std::vector<PieceEntry>& pieces,
                            const std::vector<std::uint32_t>& ends) {
    auto blocks = small_blocks();
    blocks.emplace_back("VECDICT", fx::binary_block(fx::values_payload(values)));
    blocks.emplace_back("2DPIECE", fx::binary_block(fx::pieces_payload(pieces)));
    blocks.emplace_back("SHAPE--", fx::binary_block(fx::shapes_payload(ends)));
    return fx::container(blocks);
}

TEST(TSplineContainer, BezierExtractionDecoding) {
    const PieceEntry tensor{fx::packed_order(2, 2), 0, 2, 1};
    const TSSurface s = parse_iga(extraction_file({2, 3, 5, 7}, {tensor}, {1}), "a");
    ASSERT_EQ(s.bezier_elements.size(), 1u);
    EXPECT_EXACT(s.bezier_elements[0].pieces[0].coefficients, (std::vector<double>{10, 15, 14, 21}));
    EXPECT_EXACT(s.bezier_elements[0].pieces[0].point, SMALL_POINTS[1]);
    EXPECT_TRUE(s.has_bezier_extraction);
    const PieceEntry one{fx::packed_order(1, 1), 0, 0xFFFFFFFFu, 0};
    std::vector<PieceEntry> five(5, one);
    const TSSurface split = parse_iga(extraction_file({1}, five, {2, 5}), "a");
    ASSERT_EQ(split.bezier_elements.size(), 2u);
    EXPECT_EQ(split.bezier_elements[1].pieces.size(), 3u);
    // Empty extraction payloads: no elements, no error.
    EXPECT_TRUE(parse_iga(extraction_file({}, {}, {}), "a").bezier_elements.empty());
    // Without SHAPE-- nothing is decoded, broken blocks included.
    auto blocks = small_blocks();
    blocks.emplace_back("VECDICT", "broken");
    blocks.emplace_back("2DPIECE", "broken");
    EXPECT_NO_THROW(parse_iga(fx::container(blocks), "a"));

    struct Case {
        std::vector<double> values;
        std::vector<PieceEntry> pieces;
        std::vector<std::uint32_t> ends;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{1}, five, {3, 3, 5}, "SHAPE-- の要素 1 に制御点がありません"},
        {{1}, five, {3, 2}, "SHAPE-- の要素 1 の piece 範囲が不正です"},
        {{1}, five, {6}, "SHAPE-- の要素 0 の piece 範囲が不正です"},
        {{1}, five, {3}, "SHAPE-- がすべての 2DPIECE を参照していません"},
        {{1}, five, {}, "SHAPE-- がすべての 2DPIECE を参照していません"},
        {{1}, {{3, 0, 0xFFFFFFFFu, 0}}, {1}, "2DPIECE の次数または制御点インデックスが不正です"},
        {{1}, {{fx::packed_order(1, 1), 0, 0xFFFFFFFFu, 3}}, {1}, "2DPIECE の次数または制御点インデックスが不正です"},
        {{1, 2, 3, 4}, {{fx::packed_order(2, 2), 1, 0xFFFFFFFFu, 0}}, {1}, "2DPIECE の係数が不足しています"},
        {{1, 2, 3, 4}, {{fx::packed_order(2, 2), 9, 0xFFFFFFFFu, 0}}, {1}, "2DPIECE の係数が不足しています"},
        {{1, 2, 3, 4}, {{fx::packed_order(2, 2), 3, 0, 0}}, {1}, "2DPIECE の係数インデックスが不正です"},
        {{1, 2, 3, 4}, {{fx::packed_order(2, 2), 0, 0xFFFFFFF0u, 0}}, {1}, "2DPIECE の係数インデックスが不正です"},
        // Mended: bounded orders and finite data.
        {{1}, {{fx::packed_order(33, 1), 0, 0xFFFFFFFFu, 0}}, {1}, "2DPIECE の次数が上限 32 を超えています"},
        {{INFINITY}, {one}, {1}, "Bézier 抽出データに有限でない値があります"},
        {{1e200, 1e200}, {{fx::packed_order(1, 1), 0, 1, 0}}, {1}, "Bézier 抽出データに有限でない値があります"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(extraction_file(c.values, c.pieces, c.ends)), c.message) << c.message;
    }
    // The total of coefficients is capped before any is allocated.
    const std::vector<PieceEntry> many(MAX_COEFFICIENTS / 1024 + 1, {fx::packed_order(32, 32), 0, 0xFFFFFFFFu, 0});
    EXPECT_EQ(parse_error(extraction_file({1}, many, {1})), "Bézier 抽出係数の総数が上限を超えています");
    // So is the number of elements, each a constant piece of 28 bytes in the
    // file: a 28 MB file of a million held the wireframe window 41 s and
    // 1.9 GB, one of 256 MiB would have wanted 17 GB.
    std::vector<std::uint32_t> ends(MAX_BEZIER_ELEMENTS);
    for (size_t k = 0; k < ends.size(); ++k) ends[k] = static_cast<std::uint32_t>(k + 1);
    std::vector<PieceEntry> constants(ends.size(), one);
    EXPECT_EQ(parse_iga(extraction_file({1}, constants, ends), "a").bezier_elements.size(), MAX_BEZIER_ELEMENTS);
    ends.push_back(static_cast<std::uint32_t>(ends.size() + 1));
    constants.push_back(one);
    EXPECT_EQ(parse_error(extraction_file({1}, constants, ends)), "Bézier 要素の数が上限を超えています");
}

// --------------------------------------------------------- bad TS0200 text

TEST(TSplineLoad, EveryFaultHasItsMessage) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    auto text = [](const std::string& from, const std::string& to) { return small_file(replace_once(SMALL_TEXT, from, to)); };
    auto blocks_without_ts0200 = small_blocks("no table here\n");
    const std::vector<Case> cases = {
        {"no #TS0200", fx::container(blocks_without_ts0200), "TSM---- 内に #TS0200 がありません"},
        {"overlong", text("f 1", "f \xC0\xB1"), "TS0200 テキストを UTF-8 として読めません"},
        {"surrogate", text("f 1", "f \xED\xA0\x80"), "TS0200 テキストを UTF-8 として読めません"},
        {"above U+10FFFF", text("f 1", "\xF4\x90\x80\x80"), "TS0200 テキストを UTF-8 として読めません"},
        {"cut sequence", text("f 1\n", "f 1\n\xE3\x81"), "TS0200 テキストを UTF-8 として読めません"},
        {"lone continuation", text("f 1", "f 1 \x80"), "TS0200 テキストを UTF-8 として読めません"},
        {"latin-1 byte", text("f 1", "f 1 \xE9t\xE9"), "TS0200 テキストを UTF-8 として読めません"},
        {"two degree values", text("degree 3", "degree 3 4"), "degree レコードが不正です"},
        {"two degree rows", text("degree 3\n", "degree 3\ndegree 3\n"), "degree レコードが不正です"},
        {"no degree", text("degree 3\n", ""), "degree レコードが不正です"},
        {"l with 7 words", text("l 1 2 -1 10 0 0 0", "l 1 2 -1 10 0 0"), "TS0200 half-edge レコードが不正です"},
        {"l with 9 words", text("l 1 2 -1 10 0 0 0", "l 1 2 -1 10 0 0 0 0"), "TS0200 half-edge レコードが不正です"},
        {"no v rows", text("v 0\n0g 0 0 0 1\nv 1\n0g 1 0 0 1\nv 2\n0g 0 1 0 1\n", ""),
         "v と 0g（制御点）レコードの数が一致しません"},
        {"v without 0g", text("v 2\n0g 0 1 0 1\n", "v 2\n"), "v と 0g（制御点）レコードの数が一致しません"},
        {"0g with 3 values", text("0g 1 0 0 1", "0g 1 0 0"), "0g は x y z weight の4値でなければなりません"},
        {"v out of range", text("v 2\n", "v 3\n"), "v が存在しない half-edge を参照しています"},
        {"v negative", text("v 2\n", "v -1\n"), "v が存在しない half-edge を参照しています"},
        {"duplicate vertex", text("l 0 1 -1 12 0 0 0", "l 0 1 -1 11 0 0 0"), "制御頂点が重複しています"},
        {"-0 against +0", text("0g 1 0 0 1", "0g 1 -0 0 1"), "PT3DW-- と TS0200 の制御点が一致しません"},
        {"two-edge loop", text("l 1 2 -1 10 0 0 0\nl 2 0", "l 1 2 -1 10 0 0 0\nl 0 0"),
         "閉じた T-mesh 面ループではありません"},
        {"loop not through start", text("l 0 1 -1 12", "l 1 1 -1 12"), "閉じた T-mesh 面ループではありません"},
        {"face into missing half-edge", text("l 2 0 -1 11", "l 5 0 -1 11"), "面が存在しない half-edge を参照しています"},
        {"face index out of range", text("f 1", "f 3"), "面が存在しない half-edge を参照しています"},
        // Mended faults: every one an IgaFormatError with a fixed message.
        {"word for a number", text("l 1 2 -1 10 0 0 0", "l 1 2 x 10 0 0 0"), "TS0200 の数値が不正です"},
        {"hex integer", text("v 2\n", "v 0x2\n"), "TS0200 の数値が不正です"},
        {"underscore digits", text("v 2\n", "v 1_0\n"), "TS0200 の数値が不正です"},
        {"nan coordinate", text("0g 1 0 0 1", "0g nan 0 0 1"), "TS0200 の数値が不正です"},
        {"trailing junk", text("0g 1 0 0 1", "0g 1.0x 0 0 1"), "TS0200 の数値が不正です"},
        {"degree word", text("degree 3", "degree three"), "TS0200 の数値が不正です"},
        {"f word", text("f 1", "f one"), "TS0200 の数値が不正です"},
        {"integer beyond 64 bits", text("v 2\n", "v 9223372036854775808\n"), "TS0200 の整数が 64 ビットの範囲を超えています"},
        {"degree beyond 64 bits", text("degree 3", "degree -99999999999999999999"),
         "TS0200 の整数が 64 ビットの範囲を超えています"},
        {"overflowing coordinate", text("0g 1 0 0 1", "0g 1e400 0 0 1"), "0g の値が有限ではありません"},
        {"zero weight", text("0g 1 0 0 1", "0g 1 0 0 0"), "0g の重みが正ではありません"},
        {"negative weight", text("0g 1 0 0 1", "0g 1 0 0 -1"), "0g の重みが正ではありません"},
        {"v without index", text("v 2\n", "v\n"), "v レコードに half-edge 番号がありません"},
        {"f without index", text("f 1", "f"), "f レコードに half-edge 番号がありません"},
        {"next out of range", text("f 1\n", "l 7 0 -1 10 0 0 0\n"), "half-edge の next が存在しない half-edge を指しています"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.bytes), c.message) << c.name;

    // A face vertex without a control point; a single control point; a net
    // whose every half-edge leads to the same vertex.
    const std::string four_links = replace_once(SMALL_TEXT, "l 0 1 -1 12 0 0 0\n", "l 0 1 -1 12 0 0 0\nl 3 3 -1 13 0 0 0\n");
    EXPECT_EQ(parse_error(small_file(four_links + "f 3\n")), "閉じた T-mesh 面ループではありません");
    const std::string face_13 = "#TS0200\ndegree 3\nl 1 2 -1 10 0 0 0\nl 2 0 -1 11 0 0 0\nl 0 1 -1 13 0 0 0\n"
                                "v 0\n0g 0 0 0 1\nv 1\n0g 1 0 0 1\nf 0\n";
    EXPECT_EQ(parse_error(small_file(face_13)), "面が制御点のない頂点を参照しています");
    const std::string lonely = "#TS0200\ndegree 3\nl 1 2 -1 10 0 0 0\nl 2 0 -1 11 0 0 0\nl 0 1 -1 12 0 0 0\n"
                               "v 0\n0g 0 0 0 1\n";
    EXPECT_EQ(parse_error(small_file(lonely)), "描画可能な制御ネット接続がありません");
    const std::string same = "#TS0200\ndegree 3\nl 0 0 -1 10 0 0 0\nv 0\n0g 0 0 0 1\n";
    EXPECT_EQ(parse_error(small_file(same)), "描画可能な制御ネット接続がありません");
    // Step order: the degree is converted last, after the extraction data.
    const std::string late_degree = replace_once(extraction_file({1}, {{3, 0, 0xFFFFFFFFu, 0}}, {1}), "degree 3", "degree three");
    EXPECT_EQ(parse_error(late_degree), "2DPIECE の次数または制御点インデックスが不正です");
}

// Face rows past what the cap on face vertices lets through (a loop has
// three at least) are refused while the rows are read, before any is walked:
// a 256 MiB file of "f 0" rows had 67 million rows kept and walked, over
// 2 GB, before the cap was met. One row fewer is walked, and its bad
// half-edge is what is said.
TEST(TSplineLoad, FaceRowsBeyondTheCapAreRefusedBeforeTheyAreWalked) {
    const size_t allowed = MAX_FACE_ENTRIES / 3;
    std::string text = replace_once(SMALL_TEXT, "f 1\n", "");
    text.reserve(text.size() + 4 * (allowed + 1));
    for (size_t k = 0; k < allowed; ++k) text += "f 9\n";
    EXPECT_EQ(parse_error(small_file(text)), "面が存在しない half-edge を参照しています");
    text += "f 9\n";
    EXPECT_EQ(parse_error(small_file(text)), "T-mesh 面の頂点数の総数が上限を超えています");
}

// Weighted coordinates over a tiny positive weight: the stored values are
// finite, the point they stand for is not, and the window would frame and
// draw it as such.
TEST(TSplineLoad, ControlPointsBeyondEveryFinitePositionAreRefused) {
    for (const std::array<double, 4> far : {std::array<double, 4>{1e300, 0, 0, 1e-300},
                                            std::array<double, 4>{0, 1, 0, 1e-320}}) {
        char row[128];
        std::snprintf(row, sizeof row, "0g %.17g %.17g %.17g %.17g", far[0], far[1], far[2], far[3]);
        std::vector<std::array<double, 4>> points = SMALL_POINTS;
        points[1] = far;
        const std::string file = fx::container({{"IGAFILE", "x\n"},
                                                {"SRFTYPE", "tspline-g0\n"},
                                                {"TSM----", replace_once(SMALL_TEXT, "0g 1 0 0 1", row)},
                                                {"PT3DW--", fx::binary_block(fx::points_payload(points))}});
        EXPECT_EQ(parse_error(file), "0g の制御点の位置が有限ではありません") << row;
    }
    // A small weight whose point is finite is a point like any other.
    std::vector<std::array<double, 4>> points = SMALL_POINTS;
    points[1] = {1e-300, 0, 0, 1e-300};
    const std::string near = fx::container({{"IGAFILE", "x\n"},
                                            {"SRFTYPE", "tspline-g0\n"},
                                            {"TSM----", replace_once(SMALL_TEXT, "0g 1 0 0 1", "0g 1e-300 0 0 1e-300")},
                                            {"PT3DW--", fx::binary_block(fx::points_payload(points))}});
    EXPECT_NEAR(parse_iga(near, "a").bounds().second[0], 1.0, 1e-12);
}

TEST(TSplineLoad, ReadErrorsAndTheSizeCap) {
    halvane::testing::TempDir dir;
    EXPECT_THROW(load(dir.path() / "missing.iga"), halvane::FileNotFound);
    try {
        load(dir.path());
        FAIL() << "a folder was read";
    } catch (const IgaFormatError&) {
        FAIL() << "a folder is a read error";
    } catch (const halvane::Error&) {
    }
    const auto path = dir.path() / "body.iga";
    halvane::testing::write_file(path, small_file());
    EXPECT_EQ(load(path).source, path);
    std::filesystem::resize_file(path, MAX_FILE_BYTES + 1);   // sparse: nothing is read
    EXPECT_EQ(error_message<IgaFormatError>([&] { load(path); }), "IGA ファイルが大きすぎます（上限 256 MiB）");
}

// A pipe named like an IGA file is refused as a read error before it is
// opened: opening it waits for a writer, past any stop of the read, and
// reading it ends only when the writer does. Here a writer stands ready to
// give it a whole, good file.
TEST(TSplineLoad, APipeIsNoFileToRead) {
    halvane::testing::TempDir dir;
    halvane::testing::PipeWriter pipe(dir.path() / "body.iga", small_file());
    std::string outcome = "read";
    try {
        load(pipe.path());
    } catch (const IgaFormatError& e) {
        outcome = std::string("format error: ") + e.what();
    } catch (const halvane::Error& e) {
        outcome = e.what();
    }
    pipe.finish();
    EXPECT_EQ(outcome, "ファイルを読み込めません: " + pipe.path().string());
}

// A large file's read stops part way through the parse, not only when the
// parse ends: the stop asked at the first report past the file's bytes (a
// tenth of the whole) ends it at the next check, with the rows far from
// through, and gives nothing. Told nothing, the same read reports its
// progress through the parse.
TEST(TSplineLoad, StopEndsTheParsePartWay) {
    halvane::testing::TempDir dir;
    const auto path = dir.path() / "large.iga";
    const std::string bytes = fx::grid_surface(200, 200).bytes();
    ASSERT_GT(bytes.size(), std::size_t{4} << 20);
    halvane::testing::write_file(path, bytes);

    std::vector<int> percents;
    bool stop = false;
    int asked_after_stop = 0;
    const LoadControl stopping{[&](int percent) {
                                   percents.push_back(percent);
                                   if (percent > 10) stop = true;
                               },
                               [&] {
                                   if (stop) ++asked_after_stop;
                                   return stop;
                               }};
    EXPECT_FALSE(load(path, stopping));
    ASSERT_FALSE(percents.empty());
    EXPECT_GT(percents.back(), 10);
    EXPECT_LT(percents.back(), 50);
    EXPECT_EQ(asked_after_stop, 1);

    percents.clear();
    const auto whole = load(path, {[&](int percent) { percents.push_back(percent); }, [] { return false; }});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->control_points.size(), 200u * 200u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    const auto in_parse = std::count_if(percents.begin(), percents.end(), [](int p) { return p > 10 && p < 100; });
    EXPECT_GE(in_parse, 10);
    EXPECT_EQ(percents.back(), 100);
}

}  // namespace
