// Seeded mutations of real coordinate files (bytes flipped, cut, repeated,
// extreme numbers and point-count lines put in, line breaks changed) read
// as the catalogue's folder import reads them: decoded, then read with and
// without the repair. Every file ends as an outline that keeps the reader's
// promises or as InvalidValue, never as another error, a crash or undefined
// behaviour (the tests run under the address and undefined-behaviour
// sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "common/errors.h"
#include "common/pcg64.h"
#include "support/test_support.h"

using namespace halvane;

namespace {

// Texts that a damaged or foreign file holds where a number belongs.
const std::vector<std::string> TOKENS = {
    "nan", "inf", "-inf", "1e308", "-1e308", "1e-308", "4.9e-324", "-0", "1e999", "1D400", "(1e308)", "(nan)",
    "()", "1,5", "1e", ".", "-", "123456789012345678901234567890", "9999", "61.", "10000.", "10001. 10001.",
    "2. 2.", "1.0", "(0.0022)", "\t", "\xEF\xBB\xBF", "\xFF\xFE", "\x82\xA0\x82\xA2", std::string(1, '\0'), "#", "0.5 0.01x3"};

std::string mutated(std::string text, Pcg64& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng.next_u64() % n); };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        if (text.empty()) text = "0 0\n";
        const size_t at = pick(text.size() + 1);
        switch (pick(9)) {
            case 0:  // set a byte
                if (at < text.size()) text[at] = static_cast<char>(rng.next_u64());
                break;
            case 1:  // put a token in
                text.insert(at, TOKENS[pick(TOKENS.size())]);
                break;
            case 2:  // take a run out
                text.erase(at, pick(64));
                break;
            case 3:  // cut the file
                text.resize(at);
                break;
            case 4:  // repeat a run elsewhere
                text.insert(at, text.substr(pick(text.size()), pick(200)));
                break;
            case 5:  // a line of two tokens, often the first line
                text.insert(pick(3) == 0 ? 0 : at,
                            "\n" + TOKENS[pick(TOKENS.size())] + " " + TOKENS[pick(TOKENS.size())] + "\n");
                break;
            case 6: {  // a number replaced by a token
                const size_t a = text.find_first_of("0123456789", at);
                if (a == std::string::npos) break;
                const size_t b = text.find_first_not_of("0123456789.eE+-", a);
                text.replace(a, b == std::string::npos ? std::string::npos : b - a, TOKENS[pick(TOKENS.size())]);
                break;
            }
            case 7: {  // a run of points, at times just past the reader's limit
                std::string run;
                const size_t points = pick(8) == 0 ? static_cast<size_t>(airfoil_coordinates::MAX_POINTS) + pick(3)
                                                   : pick(300);
                for (size_t k = points; k > 0; --k) run += "0.5 0.0" + std::to_string(pick(9)) + "\n";
                text.insert(at, run);
                break;
            }
            default:  // line breaks of another system
                for (char& c : text)
                    if (c == '\n' && pick(3) == 0) c = '\r';
                break;
        }
    }
    return text;
}

// What every caller of the reader relies on for an accepted file.
void check_accepted(const database::ParsedAirfoil& parsed) {
    ASSERT_GE(parsed.coordinates.rows(), 4);
    ASSERT_EQ(parsed.point_count, parsed.coordinates.rows());
    ASSERT_TRUE(parsed.coordinates.allFinite());
    ASSERT_NO_THROW(airfoil_coordinates::check_outline(parsed.coordinates, "outline"));
    for (const auto& v : {parsed.max_thickness, parsed.max_thickness_x, parsed.max_camber, parsed.max_camber_x}) {
        ASSERT_TRUE(std::isfinite(v.value_or(0.0)));
    }
    ASSERT_GE(parsed.max_thickness.value_or(0.0), 0.0);
}

}  // namespace

TEST(CoordinateMutations, EveryMutatedRealFileIsAnOutlineOrRefused) {
    HALVANE_NEED_AIRFOIL_DATA();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());  // the directory's order differs between machines
    ASSERT_GT(files.size(), 1000u);
    Pcg64 rng(20270103);
    int accepted = 0, refused = 0, repaired = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::filesystem::path& file = files[rng.next_u64() % files.size()];
        const bool repair = rng.next_u64() % 2 == 0;
        const std::string text =
            airfoil_coordinates::decode_text(mutated(halvane::testing::read_file(file), rng));
        try {
            const database::ParsedAirfoil parsed = database::detail::parse_dat_text(text, file, repair);
            check_accepted(parsed);
            ++accepted;
            if (repair && !parsed.repair_note.empty()) ++repaired;
        } catch (const InvalidValue&) {
            ++refused;
        }
        if (HasFatalFailure()) FAIL() << "round " << round << ", " << file.filename() << (repair ? ", repaired" : "");
    }
    // The mutations neither all break the files nor all miss.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(refused, 500);
    EXPECT_GT(repaired, 200);
}
