// The detailed host pages lay a method panel's conditions group beside their
// wing table, outside the panel: a run of the panel still refuses a number a
// box of that group cannot read, and the result before stays.
#include <QDoubleSpinBox>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "support/ui/event_wait.h"
#include "support/ui/typing.h"
#include "wing/ui/analysis_hosts.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/lifting_line_refusal.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_host.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {
namespace {

aircraft::AircraftSpec rectangle() {
    aircraft::AircraftSpec a;
    a.label = "矩形翼";
    a.span_m = 10.0;
    a.sweep_deg = 0.0;
    a.twist_deg = 0.0;
    a.set_planform_sections({{0.0, 1.0, 0}, {1.0, 1.0, 0}});
    return a;
}

// Empties the box and types `typed` (C locale: "1,500" is a grouped number).
void retype(QDoubleSpinBox* box, const char* typed) {
    box->setLocale(QLocale::c());
    testing::type_over(box, QString::fromLatin1(typed));
}

constexpr const char* TYPED[] = {"", "1,500"};

// The span-loading tabs of the lifting-line and lattice windows, each in the
// page the windows build for it.
TEST(HostPageRefusal, ASpanLoadingRunOnAMovedOutBoxItCannotReadIsToldAndKeepsTheResult) {
    for (const char* key : {"schrenk", "multhopp", "weissinger", "katz", "ginbon"}) {
        for (const char* typed : TYPED) {
            SCOPED_TRACE(std::string(key) + " \"" + typed + "\"");
            [&] {  // one case: a failed assertion goes on to the next
                auto* tab = new span_loading_host::HostedTab(key);
                auto* editor = new WingAnalysisGeometryEditor(nullptr, WingAnalysisGeometryEditor::Preview::Strip);
                const std::unique_ptr<QWidget> page(method_page(*tab, editor, true, tab->alpha));  // takes both
                ASSERT_FALSE(tab->isAncestorOf(tab->alpha));  // the group sits beside the wing table
                tab->set_target(span_loading_host::target_of(rectangle()));
                tab->run_analysis();
                ASSERT_TRUE(span_loading_host::wait_idle(*tab));
                const auto kept = tab->last_result();
                ASSERT_TRUE(kept);
                const QString text = tab->result_text->toPlainText();
                retype(tab->alpha, typed);
                tab->run_analysis();
                EXPECT_EQ(tab->worker(), nullptr);
                ASSERT_EQ(tab->warnings.size(), 1u);
                EXPECT_EQ(tab->warnings[0].first, QStringLiteral("入力した数値を読めません"));
                EXPECT_EQ(tab->last_result(), kept);
                EXPECT_EQ(tab->result_text->toPlainText(), text);
            }();
        }
    }
}

// The extended lifting-line tab in the detailed lifting-line window.
TEST(HostPageRefusal, AWickenheiserRunOnAMovedOutBoxItCannotReadIsToldAndKeepsThePlot) {
    for (const char* typed : TYPED) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        LiftingLineMethodsPanel host(nullptr, true);
        LiftingLinePanel& tab = *host.wickenheiser;
        ASSERT_FALSE(tab.isAncestorOf(tab.alpha));
        tab.set_target(span_loading_host::target_of(rectangle()));
        tab.run_analysis();
        ASSERT_TRUE(testing::pump_until([&] { return tab.worker() == nullptr; }));
        const WingLoadsPtr drawn = tab.plot->loads();
        ASSERT_TRUE(drawn);
        retype(tab.alpha, typed);
        testing::expect_both_runs_refused(tab, QStringLiteral("解析エラー:\n"), drawn);
    }
}

}  // namespace
}  // namespace halvane::wing
