// Seeded mutations of valid T-spline files: every input ends either as a
// surface that keeps the reader's promises or as an IgaFormatError, never as
// another error, a crash or undefined behaviour (the test runs under the
// address and undefined-behaviour sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aircraft/tspline.h"
#include "aircraft/tspline_fixture.h"

namespace {

using namespace halvane::tspline;
namespace fx = halvane::tspline::fixture;

// The invariants of a loaded surface that the window relies on.
void check_surface(const TSSurface& s) {
    ASSERT_FALSE(s.edges.empty());
    for (const auto& [a, b] : s.edges) {
        ASSERT_LT(a, b);
        ASSERT_TRUE(s.control_points.contains(a) && s.control_points.contains(b));
    }
    for (const auto& face : s.faces) {
        ASSERT_GE(face.size(), 3u);
        for (long long v : face) ASSERT_TRUE(s.control_points.contains(v));
    }
    for (const auto& p : s.points()) {
        ASSERT_GT(p.weight, 0.0);
        for (double x : p.position()) ASSERT_TRUE(std::isfinite(x));
    }
    for (const auto& element : s.bezier_elements) {
        ASSERT_FALSE(element.pieces.empty());
        for (const auto& piece : element.pieces) {
            ASSERT_TRUE(piece.order_s >= 1 && piece.order_s <= 32 && piece.order_t >= 1 && piece.order_t <= 32);
            ASSERT_EQ(piece.coefficients.size(), static_cast<size_t>(piece.order_s * piece.order_t));
        }
        try {
            element.evaluate(0.5, 0.5);
        } catch (const IgaFormatError&) {
        }
    }
}

TEST(TSplineMutations, EveryInputIsASurfaceOrAFormatError) {
    const std::vector<std::string> seeds = fx::seed_files();
    halvane::Pcg64 rng(20261218);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string input = fx::mutate(seeds[static_cast<size_t>(round) % seeds.size()], rng);
        try {
            check_surface(parse_iga(input, "m.iga"));
            ++accepted;
        } catch (const IgaFormatError&) {
            ++refused;
        }
        if (HasFatalFailure()) FAIL() << "round " << round;
    }
    // Both outcomes occur, so the mutations neither all break nor all miss.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
