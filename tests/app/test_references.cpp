// The bibliography tables and their two renderings.
#include <gtest/gtest.h>

#include <string>

#include "common/language.h"
#include "app/references.h"

namespace halvane {
namespace {

TEST(References, BothTablesHoldTheSameCategoriesAndEntryCounts) {
    const References& ja = references_ja();
    const References& en = references_en();
    ASSERT_EQ(ja.size(), 8u);
    ASSERT_EQ(en.size(), 8u);
    const char* captions_ja[] = {"翼型解析", "プロペラ・回転翼", "主翼・全機空力", "構造",
                                 "胴体", "飛行力学", "飛行経路最適化", "ソフトウェア・データ"};
    const char* captions_en[] = {"Airfoil Analysis", "Propellers / Rotors", "Wing / Aircraft Aerodynamics",
                                 "Structures", "Fuselage", "Flight Dynamics", "Trajectory Optimization",
                                 "Software / Data"};
    const size_t counts[] = {16, 13, 16, 2, 4, 5, 6, 7};
    size_t total = 0;
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(ja[i].caption, captions_ja[i]);
        EXPECT_EQ(en[i].caption, captions_en[i]);
        EXPECT_EQ(ja[i].entries.size(), counts[i]) << i;
        EXPECT_EQ(en[i].entries.size(), counts[i]) << i;
        for (size_t n = 0; n < en[i].entries.size(); ++n) {
            const auto& e = en[i].entries[n];
            const auto& j = ja[i].entries[n];
            EXPECT_FALSE(e.label.empty());
            EXPECT_FALSE(e.citation.empty());
            EXPECT_FALSE(contains_japanese(e.label)) << e.label;
            EXPECT_FALSE(contains_japanese(e.citation)) << e.label;
            // The same source in both: the same number of lines.
            EXPECT_EQ(std::count(e.citation.begin(), e.citation.end(), '\n'),
                      std::count(j.citation.begin(), j.citation.end(), '\n'))
                << e.label;
        }
        total += en[i].entries.size();
    }
    EXPECT_EQ(total, 69u);
    // The Moriya entry holds five lines.
    EXPECT_EQ(std::count(en[0].entries[8].citation.begin(), en[0].entries[8].citation.end(), '\n'), 4);
}

TEST(References, HtmlEscapesEveryEntryAndNumbersFromOne) {
    EXPECT_EQ(html_escape("R&M <a> \"q\" it's"), "R&amp;M &lt;a&gt; &quot;q&quot; it&#x27;s");
    ReferenceCategory category{"A & B", {{"L'x", "line <1>\nline 2"}, {"Y", "R&M No. 1"}}};
    EXPECT_EQ(reference_page_html(category),
              std::string(REFERENCE_PAGE_STYLE) +
                  "A &amp; B</h2><table>"
                  "<tr><td class='num'>1</td><td><b>L&#x27;x</b><br>line &lt;1&gt;<br>line 2</td></tr>"
                  "<tr><td class='num'>2</td><td><b>Y</b><br>R&amp;M No. 1</td></tr></table>");
    // Addresses stay plain text.
    const std::string page = reference_page_html(references_en()[0]);
    EXPECT_EQ(page.find("<a "), std::string::npos);
    EXPECT_NE(page.find("https://m-selig.ae.illinois.edu"), std::string::npos);
}

TEST(References, PlainTextForTheClipboard) {
    References groups = {
        {"One", {{"a", "first\nsecond\nthird"}, {"b", "R&M 1"}}},
        {"Two", {{"c", "only"}}},
    };
    EXPECT_EQ(references_plain_text(groups),
              "[One]\n1. a: first\n    second\n    third\n2. b: R&M 1\n\n[Two]\n1. c: only");
    const std::string all = references_plain_text(references_ja());
    EXPECT_EQ(all.rfind("[翼型解析]\n1. XFOIL: ", 0), 0u);
    EXPECT_NE(all.find("\n\n[プロペラ・回転翼]\n1. "), std::string::npos);
    EXPECT_NE(all.back(), '\n');
    EXPECT_EQ(all.find("&amp;"), std::string::npos);
}

}  // namespace
}  // namespace halvane
