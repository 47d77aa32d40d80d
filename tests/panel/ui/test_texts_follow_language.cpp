// Texts that the panel-method pages write on their own follow a change of
// language made while they are on screen, both ways.
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/language.h"
#include "common/ui/qt_tr.h"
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

}  // namespace
}  // namespace halvane::panel_ui
