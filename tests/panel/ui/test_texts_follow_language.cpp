// Texts that the panel-method pages write on their own follow a change of
// language made while they are on screen, both ways.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "common/language.h"
#include "common/ui/qt_tr.h"
#include "panel/ui/katz_panel_view.h"
#include "panel/ui/panel_method_view.h"
#include "panel/ui/panel_tab_fixtures.h"
#include "panel/ui/tr797_view.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_hosts.h"

namespace halvane::panel_ui {
namespace {

using halvane::testing::InstalledLanguage;
using halvane::testing::settle;
using tab_fixtures::View;
using tab_fixtures::wait_preview;

void switch_to(InstalledLanguage& language, const char* code) {
    language.manager->set_language(QString::fromLatin1(code), false);
    settle();
}

// A page with an airframe line: its target set or taken away (null), and the
// wait for what the target starts.
struct Page {
    const char* name;
    const char* japanese_start;  // the line in Japanese for the airframe below
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<QLabel*(QWidget*)> line;
    std::function<void(QWidget*, View*)> target;
};

// The airframe line written in either language reads in the language on
// show after a switch; the airframe's name stays as the user typed it.
TEST(PanelPageTexts, TheAirframeLineFollowsTheLanguage) {
    InstalledLanguage language;
    const Page pages[] = {
        {"panel method", "グライダー  練習機  b=", [] { return std::make_unique<PanelMethodPanel>(); },
         [](QWidget* w) { return static_cast<PanelMethodPanel*>(w)->airframe_label; },
         [](QWidget* w, View* v) {
             auto* tab = static_cast<PanelMethodPanel*>(w);
             tab->set_target(v ? v->target() : PanelTargetPtr{});
             EXPECT_TRUE(wait_preview(*tab));
         }},
        {"non-planar optimisation", "練習機  b=", [] { return std::make_unique<NonplanarOptimizationPanel>(); },
         [](QWidget* w) { return static_cast<NonplanarOptimizationPanel*>(w)->airframe_label; },
         [](QWidget* w, View* v) {
             static_cast<NonplanarOptimizationPanel*>(w)->set_target(
                 v ? std::make_shared<wing::AirframeTarget>(v->airframe) : wing::TargetPtr{});
         }},
    };
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.label = "練習機";  // a word of the tables: typed, it is a name
    View view(airframe);
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        switch_to(language, "ja");
        std::unique_ptr<QWidget> widget = page.make();
        QLabel* line = page.line(widget.get());
        widget->show();
        page.target(widget.get(), &view);
        settle();
        const QString japanese = line->text();
        ASSERT_TRUE(japanese.startsWith(QString::fromUtf8(page.japanese_start))) << japanese.toStdString();

        switch_to(language, "en");
        EXPECT_TRUE(line->text().contains(QStringLiteral("練習機"))) << line->text().toStdString();
        page.target(widget.get(), nullptr);
        settle();
        EXPECT_EQ(line->text(), halvane::tr(QStringLiteral("機体未選択")));
        switch_to(language, "ja");
        EXPECT_EQ(line->text(), QStringLiteral("機体未選択"));

        switch_to(language, "en");
        page.target(widget.get(), &view);
        settle();
        switch_to(language, "ja");
        EXPECT_EQ(line->text(), japanese);
        page.target(widget.get(), nullptr);
    }
}


// A host of the non-planar optimisation and its panel.
struct Host {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<NonplanarOptimizationPanel*(QWidget*)> panel;
};

// A new airframe after a result is told on the progress line with its name
// as the user typed it in English (also a word of the tables), the fixed
// words around it translated, after later switches both ways too; the next
// run's progress is translated again.
TEST(PanelPageTexts, TheNewAirframesNameOnTheProgressLineStaysAsTyped) {
    InstalledLanguage language;
    const Host hosts[] = {
        {"TR-797 page", [] { return std::make_unique<TR797DetailPanel>(); },
         [](QWidget* w) { return static_cast<TR797DetailPanel*>(w)->panel; }},
        {"non-planar tab", [] { return std::make_unique<NonplanarOptimizationGroup>(); },
         [](QWidget* w) { return static_cast<NonplanarOptimizationGroup*>(w)->panel; }},
    };
    for (const Host& host : hosts) {
        for (const char* name : {"練習機", "主翼テスト"}) {
            aircraft::AircraftSpec airframe = aircraft::glider_airframe();
            airframe.label = name;
            for (const char* first : {"ja", "en"}) {
                SCOPED_TRACE(std::string(host.name) + " " + name + " " + first);
                switch_to(language, first);
                std::unique_ptr<QWidget> widget = host.make();
                NonplanarOptimizationPanel* panel = host.panel(widget.get());
                auto* group = dynamic_cast<wing::MethodGroup*>(widget.get());
                ASSERT_NE(group, nullptr);
                widget->show();
                group->set_target(std::make_shared<wing::AirframeTarget>(airframe));
                panel->run_analysis();
                ASSERT_TRUE(halvane::testing::pump_until([&] { return panel->worker() == nullptr; }));
                ASSERT_TRUE(panel->last_result());
                group->set_target(std::make_shared<wing::AirframeTarget>(airframe));
                settle();
                for (const char* code : {"en", "ja", "en"}) {
                    switch_to(language, code);
                    const QString text = panel->progress_label->text();
                    EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << code << ": " << text.toStdString();
                    QString rest = text;
                    rest.remove(QString::fromUtf8(name));
                    EXPECT_EQ(contains_japanese(rest.toStdString()), !is_english()) << code << ": " << text.toStdString();
                }
                panel->run_analysis();
                ASSERT_TRUE(halvane::testing::pump_until([&] { return panel->worker() == nullptr; }));
                settle();
                EXPECT_FALSE(contains_japanese(panel->progress_label->text().toStdString()))
                    << panel->progress_label->text().toStdString();
            }
        }
    }
}

// Where the k-th figure of a line ends (the figures are fields of one width,
// right-aligned, so their ends line up where the fields start in one
// column); -1 when the line has fewer.
qsizetype figure_end(const QString& line, int k) {
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9]+(\\.[0-9]+)?(e[-+]?[0-9]+)?"));
    auto it = number.globalMatch(line);
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i == k) return m.capturedEnd();
    }
    return -1;
}

// A result tab: how to make it (wing and tail only, to keep the run short),
// the rows of its coefficient table: from `first` on, `rows` rows whose
// first figures share a column and `second_rows` whose second figures do
// too.
struct ResultTab {
    const char* name;
    std::function<std::unique_ptr<PanelTabBase>()> make;
    int first;
    int rows;
    int second_rows;
    std::vector<const char*> words;  // labels the English text shows as the tables give them
};

// The result text in English keeps its table: every label translated, the
// figures of one column starting in one column on every row; switched back,
// the Japanese text is as it was written, and English again as before.
TEST(PanelPageTexts, TheResultTableKeepsItsColumnsInEitherLanguage) {
    InstalledLanguage language;
    const ResultTab tabs[] = {
        {"SUSCAP", [] { return std::unique_ptr<PanelTabBase>(new PanelMethodPanel); }, 2, 4, 4, {"Computing time ", "Excluded from the analysis: "}},
        {"Katz", [] { return std::unique_ptr<PanelTabBase>(new KatzPanelPanel); }, 2, 4, 3, {"Computing time ", "Residual ", "Excluded from the analysis: fuselage, "}},
    };
    View view;
    for (const ResultTab& t : tabs) {
        SCOPED_TRACE(t.name);
        switch_to(language, "ja");
        std::unique_ptr<PanelTabBase> tab = t.make();
        tab->include_body->setChecked(false);
        tab->include_fin->setChecked(false);
        tab->show();
        tab->set_target(view.target());
        ASSERT_TRUE(wait_preview(*tab));
        tab->run_analysis();
        ASSERT_TRUE(halvane::testing::pump_until([&] { return tab->running_worker() == nullptr; }));
        settle();
        const QString japanese = tab->result_text->toPlainText();
        ASSERT_TRUE(japanese.contains(QStringLiteral("CL 圧力積分"))) << japanese.toStdString();

        switch_to(language, "en");
        const QString english = tab->result_text->toPlainText();
        EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
        for (const char* word : t.words) EXPECT_TRUE(english.contains(QString::fromUtf8(word))) << word;
        const QStringList lines = english.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), t.first + t.rows) << english.toStdString();
        for (int k = 0; k < 2; ++k) {
            const int rows = k == 0 ? t.rows : t.second_rows;
            const qsizetype end = figure_end(lines[t.first], k);
            EXPECT_GT(end, 0) << lines[t.first].toStdString();
            for (int r = t.first + 1; r < t.first + rows; ++r) {
                EXPECT_EQ(figure_end(lines[r], k), end) << "figure " << k << "\n" << english.toStdString();
            }
        }

        switch_to(language, "ja");
        EXPECT_EQ(tab->result_text->toPlainText(), japanese);
        switch_to(language, "en");
        EXPECT_EQ(tab->result_text->toPlainText(), english);
    }
}

}  // namespace
}  // namespace halvane::panel_ui
