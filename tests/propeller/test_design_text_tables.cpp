// The radial tables of the Larrabee and three-method result texts (shown in
// their dialogs and saved): a figure that rounds to zero reads as zero, with
// no minus sign, and keeps its column.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "common/text.h"
#include "propeller/larrabee.h"
#include "propeller/larrabee_output.h"
#include "propeller/quorvel.h"

namespace halvane {
namespace {

using Eigen::VectorXd;

// The rows after the table's heading line.
std::vector<std::string> table_rows(const std::string& text) {
    std::vector<std::string> rows;
    bool table = false;
    for (const std::string& line : split(text, "\n")) {
        if (table) rows.push_back(line);
        if (line.rfind("   r[m]", 0) == 0) table = true;
    }
    return rows;
}

// A column's value rounded to zero shows as a zero of its decimals: "-0.00"
// or "-0" nowhere in the row, which is as long as a row of plain figures.
void expect_plain_zeros(const std::vector<std::string>& rows, const std::vector<std::string>& plain,
                        const std::string& column) {
    ASSERT_EQ(rows.size(), plain.size()) << column;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (const std::string& word : split_whitespace(rows[i]))
            EXPECT_NE(word.front(), '-') << column << ": " << rows[i];
        EXPECT_EQ(rows[i].size(), plain[i].size()) << column << ": " << rows[i] << " against " << plain[i];
    }
}

TEST(DesignResultTables, AFigureRoundingToZeroShowsNoMinusInEitherDesign) {
    const std::chrono::system_clock::time_point when{};
    // Larrabee: two stations of plain figures; then each column in turn a
    // small negative that rounds to zero at its decimals (a root element's
    // dT/dr of -0.003 N/m, as at 200 m/s and 120 rpm, read "-0.00").
    larrabee::DesignResult larrabee{larrabee::DesignCondition{}};
    larrabee.r = VectorXd::LinSpaced(2, 0.2, 1.6);
    for (VectorXd* v : {&larrabee.xi, &larrabee.chord, &larrabee.beta, &larrabee.phi, &larrabee.gamma,
                        &larrabee.dTdr, &larrabee.dQdr, &larrabee.reynolds, &larrabee.cl, &larrabee.cd,
                        &larrabee.alpha_deg})
        *v = VectorXd::Zero(2);
    const std::vector<std::string> larrabee_plain = table_rows(larrabee::format_result_text(larrabee, 11, when));
    struct LarrabeeColumn {
        const char* name;
        VectorXd* values;
        double tiny;
    };
    for (const LarrabeeColumn& c : {LarrabeeColumn{"r/R", &larrabee.xi, -4e-4},
                                    LarrabeeColumn{"chord", &larrabee.chord, -4e-6},
                                    LarrabeeColumn{"beta", &larrabee.beta, -8e-5},
                                    LarrabeeColumn{"Re", &larrabee.reynolds, -0.4},
                                    LarrabeeColumn{"dT/dr", &larrabee.dTdr, -0.003},
                                    LarrabeeColumn{"dQ/dr", &larrabee.dQdr, -4e-4}}) {
        c.values->setConstant(c.tiny);
        expect_plain_zeros(table_rows(larrabee::format_result_text(larrabee, 11, when)), larrabee_plain, c.name);
        c.values->setZero();
    }

    quorvel::QuorvelResult quorvel{quorvel::QuorvelCondition{}};
    quorvel.r = VectorXd::LinSpaced(2, 0.2, 1.6);
    for (VectorXd* v : {&quorvel.chord, &quorvel.phi, &quorvel.theta, &quorvel.gamma, &quorvel.reynolds,
                        &quorvel.cls, &quorvel.cds, &quorvel.alphas})
        *v = VectorXd::Zero(2);
    const std::vector<std::string> quorvel_plain = table_rows(quorvel::format_result_text(quorvel, when));
    struct QuorvelColumn {
        const char* name;
        VectorXd* values;
        double tiny;
    };
    for (const QuorvelColumn& c : {QuorvelColumn{"chord", &quorvel.chord, -4e-6},
                                   QuorvelColumn{"phi", &quorvel.phi, -8e-5},
                                   QuorvelColumn{"theta", &quorvel.theta, -8e-5},
                                   QuorvelColumn{"gamma", &quorvel.gamma, -4e-5},
                                   QuorvelColumn{"Re", &quorvel.reynolds, -0.4},
                                   QuorvelColumn{"Cl", &quorvel.cls, -4e-4},
                                   QuorvelColumn{"Cd", &quorvel.cds, -4e-5}}) {
        c.values->setConstant(c.tiny);
        expect_plain_zeros(table_rows(quorvel::format_result_text(quorvel, when)), quorvel_plain, c.name);
        c.values->setZero();
    }
}

}  // namespace
}  // namespace halvane
