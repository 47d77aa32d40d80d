// Program state and result collector of the Eppler program.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "airfoil_theory/eppler_state.h"
#include "support/log_capture.h"
#include "support/eppler_state_access.h"

using EpplerAccess = halvane::eppler::EpplerStateAccess;

namespace ep = halvane::eppler;

TEST(EpplerState, NewRecordHasTheDefaults) {
    ep::State st;
    EXPECT_EQ(st.NQ, 0);
    EXPECT_EQ(st.report(), "");
    auto [x, y] = st.coords();
    EXPECT_EQ(x.size(), 0);
    EXPECT_EQ(y.size(), 0);
    EXPECT_EQ(st.X.size(), 261);
    EXPECT_EQ(st.DS.size(), 263);
    EXPECT_EQ(st.GAMMA.rows(), 261);
    EXPECT_EQ(st.GAMMA.cols(), 3);
    EXPECT_EQ(st.D1I.rows(), 261);
    EXPECT_EQ(st.D1I.cols(), 6);
    EXPECT_EQ(st.AVI.rows(), 6);
    EXPECT_EQ(st.AVI.cols(), 6);
    EXPECT_EQ(st.CW.extent(0), 6);
    EXPECT_EQ(st.CW.extent(1), 3);
    EXPECT_EQ(st.CW.extent(2), 15);
    EXPECT_EQ(st.PUFF.last(), 22);
    EXPECT_EXACT(st.PI, 3.141592654);
    EXPECT_EXACT(st.BOGEN, 0.0174532925199);
    EXPECT_EXACT(st.ABFA, 1.0);
    EXPECT_EXACT(st.FCT1, 0.1);
    EXPECT_EXACT(st.FCT5, 100.0);
    EXPECT_EXACT(st.BEMACH, 1.0);
    EXPECT_EQ(st.ITIT1, 1);
    EXPECT_EQ(st.JR, 1);
    EXPECT_EXACT(st.CDK, 0.01);
    EXPECT_EXACT(st.TFAC, 0.36);
    EXPECT_EXACT(EpplerAccess::grs_HE(st), -1.0);
    EXPECT_EXACT(EpplerAccess::moment_XDS(st), 0.25);
    EXPECT_EQ(EpplerAccess::moment_KS(st), 1);
    EXPECT_EXACT(EpplerAccess::vpr_DALR(st), 99.0);
    EXPECT_NEAR(EpplerAccess::vpr_CDAL(st), -0.156434, 1e-6);
    EXPECT_NEAR(EpplerAccess::vpr_SDAL(st), 0.987688, 1e-6);
    EXPECT_EXACT(EpplerAccess::vpr_CDAL(st), ep::cosg(99.0));
    EXPECT_EXACT(EpplerAccess::macor_DAR(st), 99.0);
    EXPECT_EXACT(EpplerAccess::macor_CDA(st), EpplerAccess::vpr_CDAL(st));
    EXPECT_EXACT(EpplerAccess::macor_SDA(st), EpplerAccess::vpr_SDAL(st));
    EXPECT_FALSE(st.echo);
    EXPECT_FALSE(st.results.inverse.has_value());
}

TEST(EpplerState, SetCoordsStoresAndClearsTheFlags) {
    ep::State st;
    std::vector<double> x(100), y(100);
    for (int i = 0; i < 100; ++i) {
        x[i] = 1.0 + i;
        y[i] = -1.0 - i;
    }
    st.set_coords(x, y);
    st.BETA(3) = 0.7;
    st.MSPLI = 1;
    st.ITP = 2;
    st.set_coords(std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{0, 1, 0, -1, 0});
    EXPECT_EQ(st.NQ, 5);
    EXPECT_EXACT(st.X(5), 5.0);
    EXPECT_EXACT(st.Y(4), -1.0);
    for (int i = 6; i <= 100; ++i) EXPECT_EXACT(st.X(i), 0.0);
    EXPECT_EQ(st.ITP, 0);
    EXPECT_EQ(st.MSPLI, 0);
    EXPECT_EXACT(st.BETA(3), 0.7);  // the angles are not touched

    // The copies do not share storage with the record.
    auto [cx, cy] = st.coords();
    ASSERT_EQ(cx.size(), 5);
    cx(0) = 42.0;
    EXPECT_EXACT(st.X(1), 1.0);
    EXPECT_EXACT(cy(3), -1.0);

    st.set_coords(std::vector<double>{}, std::vector<double>{});
    EXPECT_EQ(st.NQ, 0);
}

TEST(EpplerState, SetCoordsRefusesBadInputBeforeChangingAnything) {
    ep::State st;
    st.set_coords(std::vector<double>{1, 0.5, 0, 0.5, 1}, std::vector<double>{0, .1, 0, -.1, 0});
    try {
        st.set_coords(std::vector<double>(10, 0.0), std::vector<double>(9, 0.0));
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "x と y の長さが一致しません");
    }
    std::vector<double> many(257, 0.5);
    try {
        st.set_coords(many, many);
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "点数が多すぎます (最大 256)");
    }
    EXPECT_EQ(st.NQ, 5);
    EXPECT_EXACT(st.Y(2), 0.1);
    many.pop_back();
    st.set_coords(many, many);
    EXPECT_EQ(st.NQ, 256);
    EXPECT_EXACT(st.X(256), 0.5);
}

TEST(EpplerState, ReportLinesInCallOrder) {
    ep::State st;
    st.write("a");
    st.write();
    st.write("b");
    EXPECT_EQ(st.report(), "a\n\nb");
    st.results.velocity.emplace_back();
    st.results.panel.push_back(ep::PanelResult{});
    st.results.inverse = halvane::Json::object();
    std::vector<std::string>* lines = &st.results.lines;
    st.results.clear();
    EXPECT_EQ(st.report(), "");
    EXPECT_TRUE(lines->empty());
    EXPECT_TRUE(st.results.velocity.empty());
    EXPECT_TRUE(st.results.panel.empty());
    EXPECT_FALSE(st.results.inverse.has_value());
}

TEST(EpplerState, EchoLogsEachLine) {
    halvane::testing::LogCapture logged;
    ep::State quiet;
    quiet.write("silent");
    EXPECT_EQ(logged.take(), "");

    ep::State loud(true);
    loud.write(" PANEL");
    loud.write();
    EXPECT_EQ(logged.take(), "[eppler]  PANEL\n[eppler] \n");
}

TEST(EpplerState, RecordsShareNothing) {
    ep::State a, b;
    a.X(1) = 3.0;
    a.write("only a");
    EXPECT_EXACT(b.X(1), 0.0);
    EXPECT_TRUE(b.results.lines.empty());
    ep::State c = a;  // a copy is a separate record too
    c.X(1) = 4.0;
    EXPECT_EXACT(a.X(1), 3.0);
}
