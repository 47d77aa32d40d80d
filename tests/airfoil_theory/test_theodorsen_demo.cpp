#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "airfoil_theory/theodorsen_demo.h"
#include "common/number_text.h"
#include "common/text.h"

using namespace halvane;
using namespace halvane::theodorsen;

namespace {

// The number that follows `label` on its line.
double value_after(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    const size_t start = at + label.size();
    const size_t end = text.find_first_of(" \n", start);
    return parse_double(text.substr(start, end - start)).value_or(std::nan(""));
}

}  // namespace

TEST(TheodorsenDemo, ReportComparesWithExactAndPublishedValues) {
    std::ostringstream first;
    demo(first);
    const std::string text = first.str();
    std::ostringstream second;
    demo(second);
    EXPECT_EQ(second.str(), text);  // no input, the same text every time

    const std::vector<std::string> lines = split_lines(text);
    ASSERT_GT(lines.size(), 80u);
    EXPECT_EQ(lines[0], std::string(70, '='));
    EXPECT_EQ(lines[2], std::string(70, '='));
    EXPECT_NE(lines[1].find("452"), std::string::npos);
    EXPECT_NE(lines[1].find("1933"), std::string::npos);

    // Every section heading follows an empty line, in order.
    const char* headings[] = {"[1] ", "[2] ", "[3] ", "[4] ", "[5] ", "[5b] ", "[6] ", "[7] ", "[8] ", "[9] "};
    size_t next = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (next < std::size(headings) && lines[i].rfind(headings[next], 0) == 0) {
            EXPECT_EQ(lines[i - 1], "") << headings[next];
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(headings));
    EXPECT_EQ(lines.back(), "");

    // Closed-form reference values as printed.
    EXPECT_NE(text.find("    R = 1.22140276 (厳密 1.22140276)\n"), std::string::npos);
    EXPECT_NE(text.find("    F = 0.81873075 (厳密 0.81873075)\n"), std::string::npos);
    EXPECT_NE(text.find("    EF/EE' = 0.299344  = (1+tanh psi)/4 = 0.299344\n"), std::string::npos);
    EXPECT_NE(text.find("(厳密 5.71059314)"), std::string::npos);
    EXPECT_NE(text.find("(厳密 sqrt(a^2+s^2) = 1.00498756)"), std::string::npos);
    EXPECT_NE(text.find("(厳密 sqrt(a^2+s^2)+d = 1.10498756)"), std::string::npos);
    EXPECT_NE(text.find("(厳密 arctan(s/a) = 5.710593)"), std::string::npos);
    EXPECT_NE(text.find("    R/a = 1.00000000 (厳密 1)"), std::string::npos);
    EXPECT_NE(text.find("    x_cp/c (alpha=5deg) = 0.25000000  (厳密 0.25)"), std::string::npos);

    // The twenty-point formula lands on the report's worked values.
    EXPECT_NEAR(value_after(text, "    eps(theta=pi)     = "), 0.0105, 2e-4);
    EXPECT_NEAR(value_after(text, "    eps(theta=3pi/10) = "), 0.0347, 2e-4);
    // The Joukowski map from psi_bar and the re-solved synthesised section.
    EXPECT_LT(value_after(text, "    max|psi(phi) - 式(63)| = "), 1e-12);
    EXPECT_LT(value_after(text, "    max|eps(phi) - 式(64)| = "), 1e-12);
    EXPECT_LT(value_after(text, "    max|psi   - 元| = "), 1e-10);
    EXPECT_LT(value_after(text, "    max|eps   - 元| = "), 1e-10);

    // The summary of [6] is indented by four blanks.
    EXPECT_NE(text.find("\n    NACA TR-452  Theodorsen-Garrick 変換\n      a  "), std::string::npos);
    // [8]: labels filled to eleven characters; the tuned section barely moves.
    EXPECT_NE(text.find("\n      第1調和のみ      "), std::string::npos);
    EXPECT_NE(text.find("\n      beta=gamma  "), std::string::npos);
    // [9]: the 2412's lift coefficient lies between the two limits.
    const double lower = value_after(text, "    2pi sin(a+b) = ");
    const double cl = value_after(text, "  <=  CL = ");
    const double upper = value_after(text, "  <=  4pi sin(a+b) = ");
    EXPECT_LT(lower, cl);
    EXPECT_LT(cl, upper);
}
