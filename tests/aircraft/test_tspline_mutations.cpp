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
#include "common/pcg64.h"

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

std::string mutate(std::string bytes, halvane::Pcg64& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng.next_u64() % n); };
    static const std::vector<std::string> tokens = {
        "BLOCK:\n", "#TS0200", "\n", "\r\n", " ", "-", "0", "1", "-1", "9223372036854775807", "99999999999999999999",
        "1e400", "nan", "l 0 0 0 0 0 0 0\n", "v 0\n", "f 0\n", "0g 0 0 0 1\n", "degree 3\n", "\xC0\xAF", "\xE3\x80\x80",
        std::string(8, '\xFF'), std::string(4, '\0'), "SHAPE--\n", "2DPIECE\n", "VECDICT\n", "PT3DW--\n"};
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        const size_t at = pick(bytes.size() + 1);
        switch (pick(7)) {
            case 0:   // flip a bit
                if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << pick(8)));
                break;
            case 1:   // set a byte
                if (at < bytes.size()) bytes[at] = static_cast<char>(rng.next_u64());
                break;
            case 2:   // delete a run
                bytes.erase(at, 1 + pick(16));
                break;
            case 3:   // insert a token
                bytes.insert(at, tokens[pick(tokens.size())]);
                break;
            case 4: {   // duplicate a run
                const size_t n = 1 + pick(64);
                if (at < bytes.size()) bytes.insert(at, bytes.substr(at, n));
                break;
            }
            case 5:   // cut the file
                bytes.resize(at);
                break;
            default: {   // overwrite a 32-bit field with an extreme value
                const std::uint32_t values[] = {0, 1, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 33, 0x00210021u};
                const std::uint32_t v = values[pick(8)];
                if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, &v, 4);
                break;
            }
        }
    }
    return bytes;
}

TEST(TSplineMutations, EveryInputIsASurfaceOrAFormatError) {
    const std::vector<std::string> seeds = {fx::bicubic_patch().bytes(), fx::quarter_cylinder().bytes(),
                                            fx::bilinear_grid(3, 4).bytes(), fx::grid_surface(3, 3).bytes()};
    halvane::Pcg64 rng(20261218);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string input = mutate(seeds[static_cast<size_t>(round) % seeds.size()], rng);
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
