// Both runs of the Wickenheiser lifting line on a condition its box cannot
// read, wherever the box sits: neither starts, the result text begins with
// `told`, and the plot keeps `drawn`, the loads of the run before.
#pragma once

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "wing/ui/lifting_line_view.h"

namespace halvane::testing {

inline void expect_both_runs_refused(wing::LiftingLinePanel& tab, const QString& told, const wing::WingLoadsPtr& drawn) {
    for (const bool nonlinear : {false, true}) {
        SCOPED_TRACE(nonlinear ? "nonlinear" : "linear");
        tab.result->clear();
        if (nonlinear) {
            tab.run_nonlinear_analysis();
        } else {
            tab.run_analysis();
        }
        EXPECT_EQ(tab.worker(), nullptr);
        EXPECT_TRUE(tab.result->toPlainText().startsWith(told)) << tab.result->toPlainText().toStdString();
        EXPECT_EQ(tab.plot->loads(), drawn);
    }
}

}  // namespace halvane::testing
