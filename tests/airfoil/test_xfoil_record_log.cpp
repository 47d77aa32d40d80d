// What a run keeps of its XFOIL session log: each long answer cut to its
// first and last lines, the whole log bounded, a note wherever text was left
// out.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/xfoil_session.h"
#include "common/number_text.h"
#include "common/text.h"

using namespace halvane;
using halvane::xfoil::detail::record_log;

namespace {

// The answer of XFOIL to a point that fails after `iterations` iterations,
// every one reporting `stations` boundary-layer stations that failed.
std::string failing_answer(int iterations, int stations) {
    std::string out = "   Calculating wake trajectory ...\n Calculating source influence matrix ...\n\n"
                      " Solving BL system ...\n\n";
    for (int k = 1; k <= iterations; ++k) {
        for (int s = 0; s < stations; ++s)
            out += cformat(" MRCHDU: Convergence failed at %3d  side 1    Res =  0.1746E+00\n", s + 60);
        out += cformat(" %3d   rms: 0.%04dE+02   max: -.8336E+02   C at   87  1   RLX: 0.000\n", k, k);
        out += "       a = 10.000      CL =  2.2018\n      Cm = -0.3639     CD =  0.94700   =>"
               "   CDf =  0.00562    CDp =  0.94139\n\n";
    }
    out += " VISCAL:  Convergence failed\n      9.000  350.0009   0.947004   0.000560   0.000000  -0.000560    0.0163"
           "     #\n\n.OPERva   c>  ";
    return out;
}

struct Note {
    size_t lines = 0;
    size_t bytes = 0;
};

// The notes of the text, in order.
std::vector<Note> notes_in(const std::string& text) {
    const std::string head = "…途中の ", middle = " 行 (", tail = " バイト) を省略しました…\n";
    // The digits at `at` and where they end; nothing when there are none.
    const auto digits = [&](size_t at) -> std::optional<std::pair<size_t, size_t>> {
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == at) return std::nullopt;
        return std::pair{static_cast<size_t>(std::stoul(text.substr(at, end - at))), end};
    };
    std::vector<Note> out;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const auto lines = digits(at + head.size());
        if (!lines || text.compare(lines->second, middle.size(), middle) != 0) continue;
        const auto bytes = digits(lines->second + middle.size());
        if (!bytes || text.compare(bytes->second, tail.size(), tail) != 0) continue;
        out.push_back({lines->first, bytes->first});
    }
    return out;
}

std::string joined(const std::vector<std::string>& chunks) {
    std::string out;
    for (const auto& c : chunks) out += c;
    return out;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// One note in what was kept, and the kept text and what the note says was
// left out together make up the chunks, byte for byte and line for line.
void expect_one_note_for_the_rest(const std::string& kept, const std::vector<std::string>& chunks) {
    const auto notes = notes_in(kept);
    ASSERT_EQ(notes.size(), 1u);
    std::string without_note = kept;
    const size_t at = without_note.find("…途中の");
    without_note.erase(at, without_note.find('\n', at) + 1 - at);
    EXPECT_EQ(without_note.size() + notes[0].bytes, joined(chunks).size());
    EXPECT_EQ(count(without_note, "\n") + notes[0].lines, count(joined(chunks), "\n"));
}

}  // namespace

// A point given many iterations keeps its first reports, its last ones and
// XFOIL's verdict with the prompt; the note says exactly what was left out.
TEST(XfoilRecordLog, ALongAnswerKeepsItsHeadAndTail) {
    struct Case {
        int iterations;
        int stations;
    };
    for (const Case c : {Case{1000, 7}, Case{200, 0}, Case{60, 40}}) {
        SCOPED_TRACE(std::to_string(c.iterations) + " iterations, " + std::to_string(c.stations) + " stations");
        const std::string answer = failing_answer(c.iterations, c.stations);
        ASSERT_GT(answer.size(), size_t{16} << 10);
        const std::vector<std::string> chunks = {"ALFA 10.00000\n", answer, "ALFA 11.00000\n"};
        const std::string kept = record_log(chunks);
        EXPECT_LE(kept.size(), size_t{13} << 10);
        EXPECT_TRUE(kept.starts_with("ALFA 10.00000\n   Calculating wake trajectory ...\n"));
        EXPECT_TRUE(kept.ends_with(" VISCAL:  Convergence failed\n      9.000  350.0009   0.947004   0.000560   "
                                   "0.000000  -0.000560    0.0163     #\n\n.OPERva   c>  ALFA 11.00000\n"));
        EXPECT_NE(kept.find("   1   rms: 0.0001E+02"), std::string::npos);
        EXPECT_NE(kept.find(cformat(" %3d   rms: 0.%04dE+02", c.iterations, c.iterations)), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(expect_one_note_for_the_rest(kept, chunks));
        EXPECT_TRUE(is_valid_utf8(kept));
    }
}

// An answer of one long line (a program that is no XFOIL, its tail as the
// session keeps it) is cut between characters, never inside one.
TEST(XfoilRecordLog, ALongLineIsCutBetweenCharacters) {
    for (const std::string& unit : {std::string("ü"), std::string("翼"), std::string("x")}) {
        SCOPED_TRACE(unit);
        std::string line;
        while (line.size() < (size_t{64} << 10) + 1) line += unit;
        const std::string kept = record_log({line});
        EXPECT_TRUE(is_valid_utf8(kept));
        EXPECT_LE(kept.size(), size_t{13} << 10);
        ASSERT_EQ(notes_in(kept).size(), 1u);
        EXPECT_EQ(notes_in(kept)[0].lines, 0u);
    }
}

// A long session of answers each within the per-answer bound keeps its
// beginning (the airfoil and the flow) and its end within 1 MiB; one note
// stands for every chunk between them.
TEST(XfoilRecordLog, ALongSessionKeepsItsStartAndEndWithinTheBound) {
    std::vector<std::string> chunks = {"LOAD input.dat\n", "\n Number of input coordinate points: 161\n XFOIL   c>  "};
    for (int k = 0; k < 600; ++k) {
        chunks.push_back("ALFA " + format_fixed(0.25 * k, 5) + "\n");
        chunks.push_back(failing_answer(20, 5));
    }
    ASSERT_GT(joined(chunks).size(), size_t{4} << 20);
    const std::string kept = record_log(chunks);
    EXPECT_LE(kept.size(), size_t{1} << 20);
    EXPECT_GE(kept.size(), size_t{900} << 10);
    EXPECT_TRUE(kept.starts_with(chunks[0] + chunks[1]));
    EXPECT_TRUE(kept.ends_with(chunks[chunks.size() - 2] + chunks.back()));
    ASSERT_NO_FATAL_FAILURE(expect_one_note_for_the_rest(kept, chunks));
}
